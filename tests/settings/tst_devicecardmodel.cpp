// The All devices page's list model on the service double: one row per device in the page's
// order, rows that change in place as statuses come (only those whose device changed), and a
// rebuild only when devices come, go or change places; a host's huge texts reach the page cut.
#include "KorvixServiceDouble.h"
#include "StatusFixtures.h"
#include "platform/OutsideText.h"
#include "settings/DeviceCardModel.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Reads deviceIdRole row by row, so the list shows the order the page would display, not the order
// of the published status.
QList<qint64> idsOf(const DeviceCardModel& model) {
    QList<qint64> ids;
    for (int row = 0; row < model.rowCount(); ++row) {
        ids.append(model.data(model.index(row), DeviceCardModel::deviceIdRole).toLongLong());
    }
    return ids;
}

// The whole card of one row as a map; tests read single fields from it by key.
QVariantMap cardAt(const DeviceCardModel& model, int row) {
    return model.data(model.index(row), DeviceCardModel::cardRole).toMap();
}

} // namespace

class TestDeviceCardModel : public QObject {
    Q_OBJECT

private slots:
    void rowsFollowTheStatusInPlace() {
        KorvixServiceDouble service;
        DeviceCardModel model;
        // Attached before anything is published, the model starts with no rows.
        model.setKorvixService(&service);
        QCOMPARE(model.rowCount(), 0);

        StatusFixture fixture;
        // Published out of order (10, 2, 3) so that the sorting by the model is what the next
        // check sees.
        fixture.devices = {DeviceFixture{.deviceId = 10, .battery = 80},
                           DeviceFixture{.deviceId = 2, .battery = 59},
                           DeviceFixture{.deviceId = 3, .battery = 70}};
        service.publishStatus(fixture.toJson());
        // Numeric order: 10 comes after 3, which a text sort would not give.
        QCOMPARE(idsOf(model), (QList<qint64>{2, 3, 10}));
        QCOMPARE(cardAt(model, 0).value("name").toString(), QStringLiteral("Device 2"));
        QCOMPARE(cardAt(model, 0).value("batteryColour").toString(), QStringLiteral("orange"));
        QVERIFY(!model.data(model.index(0), DeviceCardModel::valueRowsRole).toList().isEmpty());

        // The spies are made after the first publish, so they count only what the later statuses
        // cause.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // One device's battery moves: its row alone changes.
        fixture.devices[0].battery = 24;
        service.publishStatus(fixture.toJson());
        QCOMPARE(reset.count(), 0);
        QCOMPARE(changed.count(), 1);
        // Both ends of the dataChanged range are row 2: exactly one row is announced, not the
        // whole list.
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 2);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 2);
        QCOMPARE(cardAt(model, 2).value("batteryText").toString(), QStringLiteral("24%"));

        // The same status again changes nothing.
        service.publishStatus(fixture.toJson());
        // A status equal to the last one raises no dataChanged, so the model compares old and new
        // cards before announcing.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(reset.count(), 0);
    }

    // Each row starts from devices {2, 3}; every case changes the count (to 3, 1 or 0), so
    // countChanged fires once in each.
    void devicesThatComeOrGoRebuildTheRows_data() {
        QTest::addColumn<QList<qint64>>("next");
        QTest::newRow("a device comes") << QList<qint64>{1, 2, 3};
        QTest::newRow("a device goes") << QList<qint64>{2};
        QTest::newRow("none left") << QList<qint64>{};
    }

    void devicesThatComeOrGoRebuildTheRows() {
        QFETCH(QList<qint64>, next);
        KorvixServiceDouble service;
        DeviceCardModel model;
        model.setKorvixService(&service);
        StatusFixture fixture;
        // Listed in ascending order, so the model's sorting leaves this order as it is.
        fixture.devices = {DeviceFixture{.deviceId = 2}, DeviceFixture{.deviceId = 3}};
        service.publishStatus(fixture.toJson());

        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // countChanged is counted as well as the reset, so the QML count binding also sees the
        // change.
        QSignalSpy count(&model, &DeviceCardModel::countChanged);
        fixture.devices.clear();
        for (const qint64 id : next) {
            fixture.devices.append(DeviceFixture{.deviceId = id});
        }
        service.publishStatus(fixture.toJson());
        QCOMPARE(reset.count(), 1);
        QCOMPARE(count.count(), 1);
        // Each next list is already in ascending order, so it matches the rows as they are.
        QCOMPARE(idsOf(model), next);
    }

    // A megabyte of alias, wearer name, stage and metadata (keys and values): the card and its
    // value rows get as much of each as they can show.
    void hugeHostTextsAreCut() {
        // One code unit per character, so the cut length is the same whether counted in characters
        // or in code units.
        const QString huge(1'000'000, u'x');
        const QString shown(outsideText::maxShownCharacters, u'x');
        KorvixServiceDouble service;
        DeviceCardModel model;
        model.setKorvixService(&service);
        StatusFixture fixture;
        // The one device carries a huge alias, stage, wearer name, metadata value and metadata key
        // at once.
        fixture.devices = {DeviceFixture{
            .deviceId = 2,
            .alias = huge,
            .phaseStatus = huge,
            .wearer = WearerFixture{.wearerName = huge,
                                    .metadata = {{"emoji",
                                                  QStringLiteral("\U0001F98A").repeated(250'000)},
                                                 {huge, QStringLiteral("a key of a megabyte")}}},
        }};
        service.publishStatus(fixture.toJson());
        QCOMPARE(model.rowCount(), 1);
        const QVariantMap card = cardAt(model, 0);
        // The alias fills the card's name; cut to maxShownCharacters like every other text.
        QCOMPARE(card.value("name").toString(), shown);
        QCOMPARE(card.value("wearerName").toString(), shown);
        QCOMPARE(card.value("phaseText").toString(), shown);
        QStringList texts;
        for (const QVariant& row :
             model.data(model.index(0), DeviceCardModel::valueRowsRole).toList()) {
            texts << row.toMap().value("label").toString() << row.toMap().value("value").toString();
        }
        QVERIFY(texts.contains(shown));
        // This character takes two UTF-16 code units, so the cut counts characters; the loop below
        // then checks that the result still fits maxShownCodeUnits.
        QVERIFY(
            texts.contains(QStringLiteral("\U0001F98A").repeated(outsideText::maxShownCharacters)));
        // The metadata key row is cut with its "Metadata: " label counted, not the key alone.
        QVERIFY(texts.contains(("Metadata: " + huge).left(outsideText::maxShownCharacters)));
        for (const QString& text : std::as_const(texts)) {
            QVERIFY(text.size() <= outsideText::maxShownCodeUnits);
        }
    }
};

// No GUI application object is needed: the model and the service double run on QCoreApplication.
QTEST_GUILESS_MAIN(TestDeviceCardModel)
#include "tst_devicecardmodel.moc"
