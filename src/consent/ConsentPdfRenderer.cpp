#include "consent/ConsentPdfRenderer.h"

#include "consent/ConsentTexts.h"

#include <QBuffer>
#include <QFont>
#include <QGlyphRun>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

constexpr qreal contentWidth = ConsentPdfRenderer::pageWidth - 2 * ConsentPdfRenderer::margin;
// A block whose whole text must be on the page, however long it runs.
constexpr qreal unlimited = std::numeric_limits<qreal>::infinity();

const QColor labelColor(0, 0, 0);
const QColor secondaryLabelColor(60, 60, 67, 153);
const QColor secondarySystemFillColor(120, 120, 128, 41);

// Draws text blocks down the page from the top margin.
class PageWriter {
public:
    // Only measures, without drawing, unless `draws`.
    PageWriter(QPainter& painter, bool draws) : m_painter(painter), m_draws(draws) {}

    bool draws() const { return m_draws; }
    QPainter& painter() { return m_painter; }

    qreal y() const { return m_y; }
    void advance(qreal distance) { m_y += distance; }

    // Wraps `text` at word boundaries across the content width (a word longer than a line is
    // broken where it must), cuts it off below `maximumHeight` and moves down by what was drawn
    // and `gap`.
    void block(const QString& text, qreal size, bool isBold, qreal maximumHeight, qreal gap) {
        QFont font;
        font.setPointSizeF(size);
        font.setBold(isBold);
        // No ligatures: a search of the record for "confidentially" must find it.
        font.setStyleStrategy(QFont::PreferNoShaping);
        m_painter.setFont(font);
        m_painter.setPen(labelColor);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        const QRectF measured = m_painter.boundingRect(
            QRectF(ConsentPdfRenderer::margin, m_y, contentWidth, 1e6), text, option);
        const qreal height = std::min(std::ceil(measured.height()), maximumHeight);
        const QRectF rect(ConsentPdfRenderer::margin, m_y, contentWidth, height);
        m_drawnText += text;
        if (m_draws) {
            m_painter.save();
            m_painter.setClipRect(rect, Qt::IntersectClip);
            m_painter.drawText(rect, text, option);
            m_painter.restore();
        }
        m_y += height + gap;
    }

    // Every text the page holds, one after the other.
    const QString& drawnText() const { return m_drawnText; }

private:
    QPainter& m_painter;
    bool m_draws;
    qreal m_y = ConsentPdfRenderer::margin;
    QString m_drawnText;
};

// The fonts Qt draws `text` with (the default font, bold or not, and its fallbacks).
QList<QRawFont> fontsDrawing(const QString& text) {
    QList<QRawFont> fonts;
    for (const bool isBold : {false, true}) {
        QFont font;
        font.setPointSizeF(12);
        font.setBold(isBold);
        QTextLayout layout(text, font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid()) {
            line.setLineWidth(1e9);
        }
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns()) {
            fonts.append(run.rawFont());
        }
    }
    return fonts;
}

// Qt's PDF writer tells readers which character each embedded glyph stands for by the lowest code
// point the font draws with that glyph. CJK fonts draw a radical and the ideograph it stands for
// with one glyph (U+2F29 and 小), so the record's text layer would hold the radical where the page
// drew the name's ideograph, and a search for the name would fail. Such entries are pointed back
// at the character the page drew. Only equal-length values are replaced, so no offset moves.
QByteArray withDrawnCharactersInTextLayer(const QByteArray& pdf, const QString& drawnText) {
    QSet<char16_t> drawn;
    for (const QChar c : drawnText) {
        if (!c.isSurrogate()) {
            drawn.insert(c.unicode());
        }
    }
    const QList<QRawFont> fonts = fontsDrawing(drawnText);
    const auto drawnCharacterFor = [&](char16_t shown) -> std::optional<char16_t> {
        if (drawn.contains(shown)) {
            return std::nullopt;
        }
        for (const QRawFont& font : fonts) {
            if (!font.supportsCharacter(QChar(shown))) {
                continue;
            }
            const quint32 glyph = font.glyphIndexesForString(QString(QChar(shown))).value(0);
            for (const char16_t candidate : drawn) {
                if (glyph != 0 && font.supportsCharacter(QChar(candidate)) &&
                    font.glyphIndexesForString(QString(QChar(candidate))).value(0) == glyph) {
                    return candidate;
                }
            }
        }
        return std::nullopt;
    };
    // "<gid> <gid> [<u> <u> …]" in a bfrange and "<gid> <u>" in a bfchar section: the values
    // after the glyph ids are code points.
    static const QRegularExpression value(QStringLiteral("<([0-9A-Fa-f]{4})>"));
    QByteArray result = pdf;
    for (const char* section : {"beginbfrange", "beginbfchar"}) {
        const QByteArray begin(section);
        const QByteArray end = "end" + begin.mid(5);
        const bool isRange = begin == "beginbfrange";
        // The glyph ids come first: two in a range, one in a single mapping.
        const int idCount = isRange ? 2 : 1;
        for (qsizetype at = result.indexOf(begin); at >= 0; at = result.indexOf(begin, at)) {
            const qsizetype stop = result.indexOf(end, at);
            if (stop < 0) {
                break;
            }
            const qsizetype bodyStart = result.indexOf('\n', at) + 1;
            QList<QByteArray> lines = result.mid(bodyStart, stop - bodyStart).split('\n');
            for (QByteArray& line : lines) {
                if (isRange && !line.contains('[')) {
                    continue; // "<lo> <hi> <first>": consecutive code points, left as they are
                }
                const QString text = QString::fromLatin1(line);
                QRegularExpressionMatchIterator it = value.globalMatch(text);
                for (int index = 0; it.hasNext(); ++index) {
                    const QRegularExpressionMatch match = it.next();
                    if (index < idCount) {
                        continue;
                    }
                    const auto replacement =
                        drawnCharacterFor(char16_t(match.captured(1).toUInt(nullptr, 16)));
                    if (replacement) {
                        line.replace(match.capturedStart(1), 4,
                                     QByteArray::number(uint(*replacement), 16)
                                         .toUpper()
                                         .rightJustified(4, '0'));
                    }
                }
            }
            const QByteArray body = lines.join('\n');
            result.replace(bodyStart, stop - bodyStart, body);
            at = bodyStart + body.size();
        }
    }
    return result;
}

// Qt's PDF writer gives a page whole points (595 x 842 for this one, written as "595.000000
// 842.000000"); the page is 595.2 x 841.8 points. Writes the exact size into the page's MediaBox
// and moves the cross-reference table's offsets behind it by the added bytes. Returns `pdf`
// unchanged when it is not laid out as expected.
QByteArray withExactMediaBox(const QByteArray& pdf) {
    const QByteArray written = "/MediaBox [0 0 595.000000 842.000000]";
    const QByteArray exact = "/MediaBox [0 0 595.200000 841.800000]";
    const qsizetype at = pdf.indexOf(written);
    const qsizetype xref = pdf.lastIndexOf("\nxref\n");
    const qsizetype startxref = pdf.lastIndexOf("startxref\n");
    if (at < 0 || xref < at || startxref < xref || pdf.indexOf(written, at + 1) >= 0) {
        return pdf;
    }
    const qsizetype shift = exact.size() - written.size();
    QByteArray result =
        pdf.left(at) + exact + pdf.mid(at + written.size(), xref + 1 - at - written.size());
    // "xref", then subsections of "<first> <count>" and 20-byte entries "oooooooooo ggggg n \n".
    QList<QByteArray> lines = pdf.mid(xref + 1, startxref - xref - 1).split('\n');
    for (QByteArray& line : lines) {
        if (line.size() >= 18 && line.at(10) == ' ' && line.at(16) == ' ' && line.at(17) == 'n') {
            bool ok = false;
            const qlonglong offset = line.left(10).toLongLong(&ok);
            if (!ok) {
                return pdf;
            }
            if (offset > at) {
                line.replace(0, 10, QByteArray::number(offset + shift).rightJustified(10, '0'));
            }
        }
    }
    result += lines.join('\n');
    bool ok = false;
    const qsizetype numberStart = startxref + qsizetype(qstrlen("startxref\n"));
    const qsizetype numberEnd = pdf.indexOf('\n', numberStart);
    const qlonglong xrefOffset =
        pdf.mid(numberStart, numberEnd - numberStart).trimmed().toLongLong(&ok);
    if (!ok || numberEnd < 0) {
        return pdf;
    }
    result += "startxref\n" + QByteArray::number(xrefOffset + shift) + pdf.mid(numberEnd);
    return result;
}

QString answerLine(const SignedConsent& consent, const ConsentItem& item) {
    if (consent.checkedItems.contains(item.id)) {
        return QStringLiteral("[Yes] ") + item.text;
    }
    if (consent.declinedItems.contains(item.id)) {
        return QStringLiteral("[No] ") + item.text;
    }
    return {};
}

// Lays the page out from the top margin down, drawing when the writer draws; returns where it
// ends and gives the signature box's place.
qreal drawPage(PageWriter& page, const SignedConsent& consent, QRectF* signatureBox) {
    constexpr qreal margin = ConsentPdfRenderer::margin;
    QPainter& painter = page.painter();
    page.block(QStringLiteral("Informed Consent Form"), 24, true, 80, 18);
    page.block(QStringLiteral("Date: ") + consentTexts::formattedConsentDate(consent.consentDate),
               12, false, 40, 18);
    // The name and the e-mail are the legal record: their blocks grow until all is shown.
    page.block(QStringLiteral("Participant full name: ") + consent.fullName, 12, false, unlimited,
               8);
    page.block(QStringLiteral("Participant email: ") + consent.email, 12, false, unlimited, 8);
    page.block(consentTexts::researcherLine(), 12, false, 40, 24);
    page.block(QStringLiteral("Study information"), 15, true, 40, 8);
    // What the person was told is part of what they signed: all of it is printed.
    page.block(consentTexts::studyText(), 11, false, unlimited, 22);
    page.block(QStringLiteral("Confirmed statements"), 15, true, 40, 8);
    for (const ConsentItem& item : consent.items) {
        const QString line = answerLine(consent, item);
        if (!line.isEmpty()) {
            page.block(line, 11, false, 60, 6);
        }
    }
    page.advance(20);
    page.block(QStringLiteral("Signature"), 15, true, 30, 8);

    const QRectF box(margin, page.y(), contentWidth, 130);
    if (signatureBox) {
        *signatureBox = box;
    }
    if (page.draws()) {
        painter.setPen(QPen(secondarySystemFillColor, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box);
        const SignatureDrawing& drawing = consent.signatureDrawing;
        if (!drawing.isEmpty()) {
            const QImage image =
                drawing.image(drawing.bounds().adjusted(-16, -16, 16, 16), 2, labelColor);
            // Filled, not fitted: the signature takes the whole inner box.
            painter.drawImage(box.adjusted(12, 12, -12, -12), image);
        }
    }
    page.advance(130 + 18);

    if (page.draws()) {
        painter.setPen(QPen(secondaryLabelColor, 1));
        painter.drawLine(QPointF(margin, page.y()),
                         QPointF(margin + 0.55 * contentWidth, page.y()));
    }
    page.advance(6);
    // The name under the line is the record's too: whole.
    page.block(consent.fullName, 11, false, unlimited, 0);
    return page.y();
}

} // namespace

QByteArray ConsentPdfRenderer::render(const SignedConsent& consent, QRectF* signatureBox) {
    QByteArray data;
    QString drawnText;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // One painter unit is one point.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(pageWidth, pageHeight), QPageSize::Point,
                                                   QString(), QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter painter(&writer);
        painter.setRenderHint(QPainter::Antialiasing);
        // The page's blocks grow with what they hold; when they would run past the bottom
        // margin, the whole page is drawn smaller so that all of it is on the page.
        PageWriter measure(painter, false);
        const qreal bottom = drawPage(measure, consent, nullptr);
        const qreal scale = std::min<qreal>(1, (pageHeight - margin) / bottom);
        painter.scale(scale, scale);
        PageWriter page(painter, true);
        QRectF box;
        drawPage(page, consent, &box);
        if (signatureBox) {
            *signatureBox = QRectF(box.topLeft() * scale, box.size() * scale);
        }
        drawnText = page.drawnText();
    }
    return withDrawnCharactersInTextLayer(withExactMediaBox(data), drawnText);
}

QString ConsentPdfRenderer::undrawableCharacters(const QString& text) {
    QString missing;
    QFont font;
    font.setPointSizeF(12);
    for (const char32_t c : text.toUcs4()) {
        const QString character = QString::fromUcs4(&c, 1);
        const QChar::Category category = QChar::category(c);
        // White space, line breaks and invisible format characters draw no glyph of their own.
        if (QChar::isSpace(c) || category == QChar::Other_Control ||
            category == QChar::Other_Format || missing.contains(character)) {
            continue;
        }
        QTextLayout layout(character, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        bool drawable = false;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            const QList<quint32> glyphs = run.glyphIndexes();
            if (std::any_of(glyphs.begin(), glyphs.end(), [](quint32 g) { return g == 0; })) {
                drawable = false;
                break;
            }
            drawable = drawable || !glyphs.isEmpty();
        }
        if (!drawable) {
            missing += character;
        }
    }
    return missing;
}
