/*
 * Classifies Korvix's agreement word into a verdict once, at construction, and keeps the word as
 * sent.
 */
#include "protocol/RecordingAgreement.h"

namespace {

RecordingAgreement::Verdict verdictOf(const QString& word) {
    if (word == u"confirmed") {
        return RecordingAgreement::Verdict::confirmed;
    }
    if (word == u"pending") {
        return RecordingAgreement::Verdict::pending;
    }
    if (word == u"rejected") {
        return RecordingAgreement::Verdict::rejected;
    }
    // Any other word, including a known word in another case such as "Confirmed", reads as
    // unknown.
    return RecordingAgreement::Verdict::unknown;
}

} // namespace

RecordingAgreement::RecordingAgreement(QString word)
    : m_word(std::move(word)), m_verdict(verdictOf(m_word)) {}

RecordingAgreement RecordingAgreement::fromJson(const Json& j) {
    return readFrom(jsonread::TreeView(j));
}
