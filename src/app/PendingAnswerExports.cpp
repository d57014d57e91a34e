/*
 * Writes the answer exports a previous run left pending, through a submission wired to the store
 * and the exporter, and logs the count when any were written.
 */
#include "app/PendingAnswerExports.h"

#include "app/AppLogging.h"
#include "runner/QuestionnaireExporter.h"
#include "workflows/QuestionnaireSubmission.h"

namespace pendingAnswerExports {

int writeAll(ModelContext* context) {
    QuestionnaireSubmission submission;
    submission.setModelContext(context);
    submission.setExporter(&QuestionnaireExporter::exportAnswers);
    const int written = submission.writePendingExports();
    if (written > 0) {
        qCInfo(lcApp).noquote()
            << QStringLiteral("Wrote %1 answer export(s) left from the last run").arg(written);
    }
    return written;
}

} // namespace pendingAnswerExports
