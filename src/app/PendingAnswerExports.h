#pragma once

class ModelContext;

// The answer files a previous run did not get to write: the app was ended after it stored a
// finished questionnaire and before its export file was written. At the start, once the store is
// open, each is written (stamped with the time it is written now) and its mark saved gone.
namespace pendingAnswerExports {

// Returns how many files were written.
int writeAll(ModelContext* context);

} // namespace pendingAnswerExports
