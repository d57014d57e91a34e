// Page moves of the questionnaire runner over a 300-question document in which every third
// question depends on the answer before it: each move stores the page's drafts, brings the answer
// rows in step with what is visible, and loads the drafts of the next page (from the start again
// after the last). One iteration is one page move; the aim is well under a millisecond, so that a
// page turn never costs a frame.
#include "catalogue/QuestionnaireCacheStore.h"
#include "runner/ActualQuestionnaireController.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

const char* const kinds[] = {"open", "range", "multi-choice-open", "constrained-choice"};

// Question i: one of four kinds; every third depends on question i-1 being answered with
// anything but "1", so answers keep changing what is visible.
QByteArray documentJson(int count) {
    QStringList questions;
    for (int i = 0; i < count; ++i) {
        const QString kind = QString::fromLatin1(kinds[i % 4]);
        QString question =
            QStringLiteral("{\"id\":\"q%1\",\"text\":\"Question %1?\",\"type\":\"%2\"")
                .arg(i)
                .arg(kind);
        if (kind == QLatin1String("range")) {
            question += QStringLiteral(",\"range\":[1,5],\"rangeLabels\":[\"low\",\"high\"]");
        } else if (kind == QLatin1String("multi-choice-open")) {
            question += QStringLiteral(",\"options\":[\"Walking\",\"Cycling\",\"Other:\"]");
        } else if (kind == QLatin1String("constrained-choice")) {
            question += QStringLiteral(",\"options\":[\"Yes\",\"No\"]");
        }
        if (i % 3 == 2) {
            question += QStringLiteral(",\"dependencies\":[{\"questionId\":\"q%1\","
                                       "\"condition\":{\"type\":\"notEquals\",\"value\":\"1\"}}]")
                            .arg(i - 1);
        }
        questions.append(question + QLatin1Char('}'));
    }
    return QStringLiteral("{\"version\":6,\"language\":\"en\",\"title\":\"Bench\",\"slots\":"
                          "[{\"id\":\"q1\",\"title\":\"One\",\"questions\":[%1]}]}")
        .arg(questions.join(QLatin1Char(',')))
        .toUtf8();
}

// What a participant does on a page of each kind before moving on.
void answerPage(ActualQuestionnaireController& runner, int move) {
    switch (runner.answerControl()) {
    case ActualQuestionnaireController::AnswerControl::OpenTextField:
        runner.setDraftAnswer(QStringLiteral("answer %1").arg(move));
        break;
    case ActualQuestionnaireController::AnswerControl::RangeSlider:
        runner.setRangeValue(1 + move % 5);
        break;
    case ActualQuestionnaireController::AnswerControl::MultipleChoiceList:
        runner.toggleMultipleChoiceOption(QStringLiteral("Other:"));
        runner.setOpenText(QStringLiteral("Other:"), QStringLiteral("tennis"));
        break;
    case ActualQuestionnaireController::AnswerControl::SingleChoiceList:
        runner.selectSingleChoiceOption(move % 2 ? QStringLiteral("Yes") : QStringLiteral("No"));
        break;
    default:
        break;
    }
}

void BM_runnerPageMove(benchmark::State& state) {
    QuestionnaireCacheStore cache;
    cache.merge(QuestionnairePayload::fromJson(Json::parse(documentJson(300).toStdString())));
    cache.setActiveLanguage(QStringLiteral("en"));
    ActualQuestionnaireController runner(QuestionnaireSlot::q1, nullptr, false, nullptr, nullptr,
                                         &cache);
    runner.setupQuestionnaire();
    int move = 0;
    for (auto _ : state) {
        answerPage(runner, move);
        // The page move: store, align the rows, then enter the next page.
        runner.saveCurrentAnswer();
        runner.syncAnswerRows();
        runner.clampCurrentQuestion();
        const int count = runner.visibleQuestionCount();
        const int next =
            runner.currentPageRange().last + 1 < count ? runner.currentPageRange().last + 1 : 0;
        runner.setCurrentQuestion(next);
        runner.loadDrafts(runner.clampedCurrentQuestion());
        benchmark::DoNotOptimize(runner.progressText());
        ++move;
    }
    state.counters["visible"] = runner.visibleQuestionCount();
}
BENCHMARK(BM_runnerPageMove)->Iterations(1000)->Repetitions(5)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
