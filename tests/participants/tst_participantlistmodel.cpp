// The participant list model over the real store in a temporary folder.
#include "KorvixServiceDouble.h"
#include "StatusFixtures.h"
#include "TestEnvironment.h"
#include "participants/ParticipantListModel.h"
#include "participants/ReconciliationDriver.h"
#include "platform/OutsideText.h"
#include "store/DecodedPictures.h"
#include "store/ModelContainer.h"
#include "store/Participant.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QtTest>
#include <functional>

using Role = ParticipantListModel::Role;
using Change = std::function<void(Participant*)>;
// Registering the std::function type lets a QVariant hold it, which QTest::addColumn<Change> needs
// so that each data row can carry its own edit of the participant.
Q_DECLARE_METATYPE(Change)

class TestParticipantListModel : public QObject {
    Q_OBJECT

private slots:
    // Each test gets a fresh environment, store and model. The tester watches every signal and row
    // count of the model for the whole test and turns any broken model rule into a QtTest failure.
    // The environment is made before the container is opened.
    void init() {
        m_environment = std::make_unique<TestEnvironment>();
        auto opened = ModelContainer::open();
        QVERIFY2(opened.container, qPrintable(opened.error));
        m_container = std::move(opened.container);
        m_model = std::make_unique<ParticipantListModel>();
        m_tester = std::make_unique<QAbstractItemModelTester>(
            m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    // Teardown runs in reverse of init: the tester goes before the model it watches, and the model
    // goes before the container whose context it reads. The environment goes last.
    void cleanup() {
        m_tester.reset();
        m_model.reset();
        m_container.reset();
        m_environment.reset();
    }

    // Two participants are saved and a third is inserted afterwards but left unsaved. The model
    // still lists all three, so unsaved inserts are shown and come after the saved rows.
    void rowsFollowTheStoreOrder() {
        add("Ada");
        add("Grace");
        QVERIFY(context().save().ok());
        add("Linus"); // inserted since the save: last
        m_model->setModelContext(&context());
        QCOMPARE(m_model->count(), 3);
        QCOMPARE(rowNames(), (QStringList{"Ada", "Grace", "Linus"}));
    }

    // Each row names a role by its roleNames() text, gives an edit to apply to the participant and
    // gives the value expected. The edit starts from the base participant made in roles(): named
    // "Ada Lovelace", with a fixed id, a fox emoji, no code and no device.
    void roles_data() {
        QTest::addColumn<QByteArray>("role");
        QTest::addColumn<Change>("change");
        QTest::addColumn<QVariant>("expected");
        const auto none = [](Participant*) {
        };
        QTest::newRow("name") << QByteArray("name") << Change(none)
                              << QVariant(QStringLiteral("Ada Lovelace"));
        // Without a code the role yields an invalid QVariant, not an empty string.
        QTest::newRow("no code") << QByteArray("code") << Change(none) << QVariant();
        QTest::newRow("code") << QByteArray("code") << Change([](Participant* p) {
            p->setParticipantCode(QStringLiteral(" P-07 "));
        }) << QVariant(QStringLiteral(" P-07 "));
        // The display code is trimmed, while the plain code role keeps " P-07 " with its spaces.
        QTest::newRow("display code, trimmed")
            << QByteArray("displayCode")
            << Change([](Participant* p) { p->setParticipantCode(QStringLiteral(" P-07 ")); })
            << QVariant(QStringLiteral("P-07"));
        // Without a code the display code falls back to the participant's id in upper case.
        QTest::newRow("display code without a code")
            << QByteArray("displayCode") << Change(none)
            << QVariant(QStringLiteral("11111111-1111-4111-8111-111111111111").toUpper());
        QTest::newRow("phase") << QByteArray("phase")
                               << Change([](Participant* p) { p->setPhase(Phase::cooldown); })
                               << QVariant(QStringLiteral("cooldown"));
        // Without a device the role yields an invalid QVariant; with one it yields a qint64.
        QTest::newRow("no device") << QByteArray("deviceId") << Change(none) << QVariant();
        QTest::newRow("device") << QByteArray("deviceId")
                                << Change([](Participant* p) { p->setDeviceID(4); })
                                << QVariant(qint64(4));
        // A cleared emoji yields an empty QString, unlike code and device, which yield an invalid
        // variant.
        QTest::newRow("no emoji") << QByteArray("emoji")
                                  << Change([](Participant* p) { p->setEmoji(std::nullopt); })
                                  << QVariant(QString());
        QTest::newRow("emoji") << QByteArray("emoji") << Change(none)
                               << QVariant(QStringLiteral("🦊"));
        // What a host may send: a megabyte. Views get as much as they can show, the emoji as one
        // whole emoji (an astronaut with a skin tone).
        const QString astronaut = QStringLiteral("\U0001F469\U0001F3FD\u200D\U0001F680");
        // Long text is cut to this many characters, so each megabyte row expects exactly this
        // length.
        const int shown = outsideText::maxShownCharacters;
        QTest::newRow("a megabyte of name") << QByteArray("name") << Change([](Participant* p) {
            p->setName(QString(1'000'000, u'n'));
        }) << QVariant(QString(shown, u'n'));
        QTest::newRow("a megabyte of code") << QByteArray("code") << Change([](Participant* p) {
            p->setParticipantCode(QString(1'000'000, u'c'));
        }) << QVariant(QString(shown, u'c'));
        QTest::newRow("display code of a megabyte of code")
            << QByteArray("displayCode")
            << Change([](Participant* p) { p->setParticipantCode(QString(1'000'000, u'c')); })
            << QVariant(QString(shown, u'c'));
        QTest::newRow("a megabyte of emoji")
            << QByteArray("emoji") << Change([astronaut](Participant* p) {
                   // The astronaut is 15 bytes of UTF-8, so it is repeated 66,666 times, staying
                   // at or under a megabyte. Only one astronaut is expected back, whole, so the
                   // cut must not split its joined sequence.
                   p->setEmoji(astronaut.repeated(1'000'000 / astronaut.toUtf8().size()));
               })
            << QVariant(astronaut);
        // roles() compares colours by rgba value alone, so only the channels have to match.
        QTest::newRow("colour") << QByteArray("color")
                                << Change([](Participant* p) { p->setColorRed(1); })
                                << QVariant(QColor(255, 122, 255));
    }
    // The edit runs before setModelContext, so each value is read when the model loads, not
    // through a change notification. A role name missing from roleNames() gives -1 and fails with
    // the name in the message.
    void roles() {
        QFETCH(QByteArray, role);
        QFETCH(Change, change);
        QFETCH(QVariant, expected);
        Participant* p =
            add("Ada Lovelace", QUuid::fromString(u"11111111-1111-4111-8111-111111111111"));
        p->setEmoji(QStringLiteral("🦊"));
        change(p);
        m_model->setModelContext(&context());
        const int roleId = m_model->roleNames().key(role, -1);
        QVERIFY2(roleId >= 0, role.constData());
        const QVariant value = m_model->data(m_model->index(0), roleId);
        if (expected.typeId() == QMetaType::QColor) {
            QCOMPARE(value.value<QColor>().rgba(), expected.value<QColor>().rgba());
        } else {
            QCOMPARE(value, expected);
        }
        // Whatever the edit, the participant role hands back the very object that was inserted.
        QCOMPARE(m_model->data(m_model->index(0), Role::ParticipantRole).value<Participant*>(), p);
    }

    // A picture is handed over decoded; data that is no image is no picture.
    void picture() {
        // Row 0 holds a real 40×20 image, row 1 holds bytes that do not decode, and row 2 holds
        // nothing. Rows 1 and 2 must both give a null QImage.
        Participant* withPicture = add("Ada");
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        withPicture->setPicture(image);
        add("Grace")->setPictureData(QByteArray("not an image"));
        add("Linus");
        m_model->setModelContext(&context());
        const QImage shown = m_model->data(m_model->index(0), Role::PictureRole).value<QImage>();
        QCOMPARE(shown.size(), QSize(40, 20));
        QVERIFY(m_model->data(m_model->index(1), Role::PictureRole).value<QImage>().isNull());
        QVERIFY(m_model->data(m_model->index(2), Role::PictureRole).value<QImage>().isNull());
    }

    // A picture larger than a view is handed over at a view's size, decoded once however often
    // the view asks.
    void largePictureDecodedOnceAtAViewsSize() {
        // The 1200×600 source comes back shrunk to the view's width and 128 high on each of three
        // reads. The decode counter rises by only one, so the later reads are served without
        // decoding again.
        Participant* p = add("Ada");
        QImage image(1200, 600, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        p->setPicture(image);
        m_model->setModelContext(&context());
        const int before = decodedPictures::decodeCount();
        for (int call = 0; call < 3; ++call) {
            const QImage shown =
                m_model->data(m_model->index(0), Role::PictureRole).value<QImage>();
            QCOMPARE(shown.size(), QSize(decodedPictures::viewPictureSide, 128));
        }
        QCOMPARE(decodedPictures::decodeCount(), before + 1);
    }

    // A picture too large to decode at once: the row has no picture until it arrives, then its
    // picture role is redrawn and hands over the picture at a view's size.
    void largePictureArrivesInItsRow() {
        // The first read of a 2400×2400 picture returns a null image at once. QTRY_VERIFY then
        // runs the event loop until the model announces the row. The announcement must name only
        // the picture role, and the picture then comes back square at the view's side.
        Participant* p = add("Ada");
        QImage image(2400, 2400, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        p->setPicture(image);
        m_model->setModelContext(&context());
        QSignalSpy dataChanged(m_model.get(), &QAbstractItemModel::dataChanged);
        QVERIFY(m_model->data(m_model->index(0), Role::PictureRole).value<QImage>().isNull());
        QTRY_VERIFY(!dataChanged.isEmpty());
        // Argument 2 of dataChanged is the list of roles.
        QCOMPARE(dataChanged.last().at(2).value<QList<int>>(), QList<int>{Role::PictureRole});
        QCOMPARE(m_model->data(m_model->index(0), Role::PictureRole).value<QImage>().size(),
                 QSize(decodedPictures::viewPictureSide, decodedPictures::viewPictureSide));
    }

    // A change of a shown property redraws that row with the roles it touches.
    void changesRedrawTheirRow_data() {
        // Each row pairs an edit with the roles its redraw must at least include. A code edit
        // touches both the code and the display code.
        QTest::addColumn<Change>("change");
        QTest::addColumn<QList<int>>("roles");
        QTest::newRow("name") << Change([](Participant* p) { p->setName("Grace"); })
                              << QList<int>{Role::NameRole};
        QTest::newRow("code") << Change([](Participant* p) {
            p->setParticipantCode(QStringLiteral("P-1"));
        }) << QList<int>{Role::CodeRole, Role::DisplayCodeRole};
        QTest::newRow("phase") << Change([](Participant* p) { p->setPhase(Phase::offboarding); })
                               << QList<int>{Role::PhaseRole};
        QTest::newRow("device") << Change([](Participant* p) { p->setDeviceID(2); })
                                << QList<int>{Role::DeviceIdRole};
        QTest::newRow("picture") << Change([](Participant* p) {
            p->setPictureData(QByteArray("x"));
        }) << QList<int>{Role::PictureRole};
        QTest::newRow("emoji") << Change([](Participant* p) { p->setEmoji(QStringLiteral("🐝")); })
                               << QList<int>{Role::EmojiRole};
        QTest::newRow("colour") << Change([](Participant* p) { p->setColorGreen(0.5); })
                                << QList<int>{Role::ColorRole};
    }
    // The edit goes to the second row. Every dataChanged must start and end at row 1, and the
    // roles are gathered over all signals. Split signals or extra roles pass, but each listed role
    // must appear in one of them.
    void changesRedrawTheirRow() {
        QFETCH(Change, change);
        QFETCH(QList<int>, roles);
        add("Ada");
        Participant* second = add("Linus");
        m_model->setModelContext(&context());
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        change(second);
        QList<int> seen;
        for (const QList<QVariant>& signal : changed) {
            QCOMPARE(signal.at(0).toModelIndex().row(), 1);
            QCOMPARE(signal.at(1).toModelIndex().row(), 1);
            seen += signal.at(2).value<QList<int>>();
        }
        for (int role : roles) {
            QVERIFY2(seen.contains(role), qPrintable(QString::number(role)));
        }
    }

    // Rows of participants gone are removed and new ones inserted in place; the rows that stay
    // are not rebuilt.
    void reloadInsertsAndRemovesInPlace() {
        // Removing Grace and adding Margaret must not reset the model. Exactly one row is removed
        // at row 1 and one is inserted at row 2, which argument 1 (the first row) of each signal
        // shows. The count stays at three, so countChanged stays silent, and the rows that stay
        // keep their objects.
        Participant* ada = add("Ada");
        Participant* grace = add("Grace");
        Participant* linus = add("Linus");
        QVERIFY(context().save().ok());
        m_model->setModelContext(&context());
        QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
        QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy count(m_model.get(), &ParticipantListModel::countChanged);

        context().remove(grace);
        add("Margaret");
        m_model->reload();
        QCOMPARE(rowNames(), (QStringList{"Ada", "Linus", "Margaret"}));
        QCOMPARE(reset.count(), 0);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.first().at(1).toInt(), 1);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 2);
        QCOMPARE(count.count(), 0); // three before, three after
        QCOMPARE(m_model->participantAt(0), ada);
        QCOMPARE(m_model->participantAt(1), linus);

        // A removed participant's changes no longer reach the model.
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        // Once its row is gone, the removed participant's rename produces no dataChanged.
        grace->setName("Gone");
        QCOMPARE(changed.count(), 0);

        // This time the count drops from three to two, so countChanged fires once.
        context().remove(ada);
        m_model->reload();
        QCOMPARE(rowNames(), (QStringList{"Linus", "Margaret"}));
        QCOMPARE(count.count(), 1);
    }

    // The driver's passes reload the model it is given.
    void followsTheReconciliationDriver() {
        // The driver and the model share one context. Each published status is followed at once by
        // the matching rows, with no waiting, so a pass reloads the model before publishStatus
        // returns. Wearers are keyed by device ids 3 and 5.
        KorvixServiceDouble service;
        PhaseTimerStore timers;
        ReconciliationDriver driver;
        driver.setModelContext(&context());
        driver.setPhaseTimerStore(&timers);
        driver.setKorvixService(&service);
        m_model->setModelContext(&context());
        m_model->setReconciliationDriver(&driver);

        service.publishStatus(statusWithWearers(1000, {{3, QStringLiteral("Ada")}}));
        QCOMPARE(rowNames(), QStringList{"Ada"});
        service.publishStatus(
            statusWithWearers(1001, {{3, QStringLiteral("Ada")}, {5, QStringLiteral("Grace")}}));
        QCOMPARE(rowNames(), (QStringList{"Ada", "Grace"}));
        service.publishStatus(statusWithWearers(1002, {{5, QStringLiteral("Grace")}}));
        QCOMPARE(rowNames(), QStringList{"Grace"});

        // Once detached, the model is not reloaded by the driver's passes, so Grace stays in its
        // rows after an empty status.
        m_model->setReconciliationDriver(nullptr);
        service.publishStatus(statusWithWearers(1003, {}));
        QCOMPARE(rowNames(), QStringList{"Grace"});
    }

    // A null context empties the model, and reload without a context leaves it empty.
    void withoutAContextTheListIsEmpty() {
        add("Ada");
        m_model->setModelContext(&context());
        QCOMPARE(m_model->count(), 1);
        m_model->setModelContext(nullptr);
        QCOMPARE(m_model->count(), 0);
        m_model->reload();
        QCOMPARE(m_model->count(), 0);
    }

private:
    // This is the main context of the container opened in init, so it is usable only between init
    // and cleanup.
    ModelContext& context() { return *m_container->mainContext(); }

    // The participant is inserted but not saved. The default id is made anew on each call, so
    // every participant gets a distinct id unless one is given.
    Participant* add(const QString& name, const QUuid& id = QUuid::createUuid()) {
        auto* p = new Participant(id, name, Participant::blue(), std::nullopt);
        context().insert(p);
        return p;
    }

    // The names are read through the model's name role, so they show what the model holds, not the
    // store.
    QStringList rowNames() const {
        QStringList names;
        for (int row = 0; row < m_model->rowCount(); ++row) {
            names.append(m_model->data(m_model->index(row), Role::NameRole).toString());
        }
        return names;
    }

    std::unique_ptr<TestEnvironment> m_environment;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<ParticipantListModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

// QTEST_GUILESS_MAIN provides the event loop that the QTRY_VERIFY wait for a late picture depends
// on.
QTEST_GUILESS_MAIN(TestParticipantListModel)
#include "tst_participantlistmodel.moc"
