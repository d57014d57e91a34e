#pragma once

#include <QString>

// The study's information letter that goes with every consent mail, shipped in the app's
// resources under the name the mail gives it.
namespace informationLetter {

// "Infomationletter_eng_quillaby.docx.pdf".
QString fileName();
// The letter in the app's resources.
QString resourcePath();

// A file copy of the letter at `resource` (the mail app reads files, not resources), under the
// letter's own file name in the app's data folder; empty when the resource is not there or the
// copy cannot be written.
QString fileCopy(const QString& resource = resourcePath());

} // namespace informationLetter
