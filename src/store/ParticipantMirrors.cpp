// Host identity and study-info readiness: the facts Korvix reports about a wearer, copied into
// the participant only where they differ.
#include "store/Participant.h"
#include "store/UuidText.h"

namespace {

bool isBase64Character(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'+' || c == u'/';
}

// Standard padded base64 and nothing else: no line breaks, blanks or other characters are
// skipped, and the padding must be there (Qt's own decoder is more forgiving on both counts).
std::optional<QByteArray> strictBase64(QStringView text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    qsizetype padding = 0;
    while (padding < 2 && padding < text.size() && text.at(text.size() - 1 - padding) == u'=') {
        ++padding;
    }
    for (qsizetype i = 0; i < text.size() - padding; ++i) {
        if (!isBase64Character(text.at(i).unicode())) {
            return std::nullopt;
        }
    }
    auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return *decoded;
}

// The picture bytes of a data URL: whatever follows its first comma, as strict base64. The media
// type before the comma is not looked at.
std::optional<QByteArray> dataUrlBytes(const std::optional<QString>& dataUrl) {
    if (!dataUrl) {
        return std::nullopt;
    }
    const qsizetype comma = dataUrl->indexOf(u',');
    if (comma < 0) {
        return std::nullopt;
    }
    return strictBase64(QStringView(*dataUrl).mid(comma + 1));
}

} // namespace

std::optional<QString>
Participant::resolveParticipantCode(const std::optional<QString>& wearerId,
                                    const std::optional<QString>& studyId,
                                    const std::optional<KorvixWearer::Metadata>& metadata) {
    for (QStringView key :
         {u"participant_id", u"participant_code", u"participantId", u"participantCode"}) {
        const QString value = KorvixWearer::lookup(metadata, key).value_or(QString()).trimmed();
        if (!value.isEmpty()) {
            return value;
        }
    }
    const QString study = studyId.value_or(QString()).trimmed();
    if (!study.isEmpty()) {
        return study;
    }
    const QString wearer = wearerId.value_or(QString()).trimmed();
    if (!wearer.isEmpty() && !uuidFromCanonicalText(wearer)) {
        return wearer;
    }
    return std::nullopt;
}

bool Participant::applyKorvixIdentity(const std::optional<QString>& wearerId,
                                      const std::optional<QString>& studyId,
                                      const std::optional<QString>& profileImageDataUrl,
                                      std::optional<double> electrodeDistanceCm,
                                      const std::optional<KorvixWearer::Metadata>& metadata,
                                      bool clearsWhenMissing) {
    bool changed = false;

    const auto code = resolveParticipantCode(wearerId, studyId, metadata);
    if (code) {
        if (m_stored.participantCode != code) {
            setParticipantCode(code);
            changed = true;
        }
    } else if (clearsWhenMissing && m_stored.participantCode) {
        setParticipantCode(std::nullopt);
        changed = true;
    }

    if (electrodeDistanceCm) {
        if (m_stored.electrodeDistanceCm != electrodeDistanceCm) {
            setElectrodeDistanceCm(electrodeDistanceCm);
            changed = true;
        }
    } else if (clearsWhenMissing && m_stored.electrodeDistanceCm) {
        setElectrodeDistanceCm(std::nullopt);
        changed = true;
    }

    auto emoji = KorvixWearer::lookup(metadata, u"emoji");
    if (emoji) {
        emoji = emoji->trimmed();
    }
    const bool hasEmoji = emoji && !emoji->isEmpty();
    const QString visualIdentity =
        KorvixWearer::lookup(metadata, u"visual_identity").value_or(QString()).trimmed().toLower();
    const auto useEmoji = [&] {
        if (m_stored.emoji != emoji) {
            setEmoji(emoji);
            changed = true;
        }
        if (m_stored.pictureData) {
            setPictureData(std::nullopt);
            changed = true;
        }
    };

    if (visualIdentity == u"emoji" && hasEmoji) {
        useEmoji();
    } else if (const auto picture = dataUrlBytes(profileImageDataUrl)) {
        if (m_stored.pictureData != picture) {
            setPictureData(picture);
            changed = true;
        }
        if (m_stored.emoji) {
            setEmoji(std::nullopt);
            changed = true;
        }
    } else if (hasEmoji) {
        useEmoji();
    } else if (clearsWhenMissing) {
        if (m_stored.pictureData) {
            setPictureData(std::nullopt);
            changed = true;
        }
        if (m_stored.emoji) {
            setEmoji(std::nullopt);
            changed = true;
        }
    }
    return changed;
}

bool Participant::applyStudyInfoReadiness(const std::optional<KorvixStudyInfoReadiness>& readiness,
                                          bool clearsWhenMissing) {
    // The three mirrors' new values are settled first and only differences are written: with
    // `clearsWhenMissing` and no readiness, the can-start flag would otherwise go to false and
    // back to none on every call, and an unchanged report would count as a change each time.
    std::optional<QString> status;
    std::optional<bool> canStart;
    std::optional<qint64> verifiedAt;
    if (readiness) {
        const QString trimmed = readiness->provisioningStatus.trimmed();
        if (!trimmed.isEmpty()) {
            status = trimmed;
        }
        canStart = readiness->canStartRecording;
        verifiedAt = readiness->verifiedAtMs;
    } else if (!clearsWhenMissing) {
        canStart = false;
    }

    bool changed = false;
    if (m_stored.studyInfoReadinessProvisioningStatusRaw != status) {
        setStudyInfoReadinessProvisioningStatusRaw(status);
        changed = true;
    }
    if (m_stored.studyInfoReadinessCanStartRecording != canStart) {
        setStudyInfoReadinessCanStartRecording(canStart);
        changed = true;
    }
    if (m_stored.studyInfoReadinessVerifiedAtMs != verifiedAt) {
        setStudyInfoReadinessVerifiedAtMs(verifiedAt);
        changed = true;
    }
    return changed;
}
