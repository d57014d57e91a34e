#include "consent/ConsentPdfRenderer.h"

#include "consent/ConsentTexts.h"

#include <QBuffer>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextOption>
#include <cmath>
#include <limits>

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
        if (m_draws) {
            m_painter.save();
            m_painter.setClipRect(rect, Qt::IntersectClip);
            m_painter.drawText(rect, text, option);
            m_painter.restore();
        }
        m_y += height + gap;
    }

private:
    QPainter& m_painter;
    bool m_draws;
    qreal m_y = ConsentPdfRenderer::margin;
};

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
    }
    return withExactMediaBox(data);
}
