// The status document and the records it nests: any bytes read as a status document, a wearer or
// a questionnaire record must give a record or an error, never a crash, and every derived value
// of a read record must be computable.
#include "protocol/KorvixStatusMessage.h"

#include <cstdint>
#include <cstdlib>

namespace {

void touch(const KorvixQuestionnairePayload& payload) {
    (void)normalizedQuestionnaireStatus(payload.status);
    (void)payload.isCompleted();
    (void)payload.hasParticipantIdentity();
}

void touch(const KorvixWearer& wearer) {
    if (wearer.studyInfoReadiness) {
        (void)wearer.studyInfoReadiness->statusLabel();
    }
    (void)wearer.metadataValue(u"code");
}

template <typename Holder>
void touchCommon(const Holder& holder) {
    if (holder.wearer) {
        touch(*holder.wearer);
    }
    if (holder.questionnaire) {
        touch(*holder.questionnaire);
    }
    if (holder.questionnaireProgress) {
        touch(*holder.questionnaireProgress);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const auto status = decodeJson<KorvixStatusMessage>(bytes);
    if (status.ok()) {
        for (const KorvixDevice& device : status->devices) {
            if (device.displayName().trimmed().isEmpty()) {
                std::abort(); // a device always has a name to show
            }
            touchCommon(device);
        }
        if (status->participants) {
            for (const KorvixParticipant& participant : *status->participants) {
                touchCommon(participant);
                if (participant.studyInfoReadiness) {
                    (void)participant.studyInfoReadiness->statusLabel();
                }
            }
        }
    } else if (status.error().isEmpty()) {
        std::abort(); // a refusal always says why
    }

    // The nested readers on their own, so the fuzzer reaches them without building a whole
    // document around them.
    if (const auto payload = decodeJson<KorvixQuestionnairePayload>(bytes)) {
        touch(*payload);
    }
    if (const auto wearer = decodeJson<KorvixWearer>(bytes)) {
        touch(*wearer);
    }
    return 0;
}
