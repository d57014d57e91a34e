#pragma once

#include <QString>

// The four-digit code that leads from the screens handed to participants back to the home screen.
// It is kept in the setting `settingKey` only as a salted hash (PBKDF2-HMAC-SHA256, a random
// 16-byte salt); the code itself is never stored, logged or shown. Until a code is set, the
// default code of the README holds.
namespace HomePassword {

inline constexpr const char* settingKey = "PasswordProtectedHomeButton.homePasswordSetting";

// Exactly four ASCII digits.
bool isValidCode(const QString& code);

// Stores a new code. Refuses (and stores nothing) unless `isValidCode`.
bool setCode(const QString& code);

// Whether `input` is the code, compared exactly: no trimming, no partial match. A stored value of
// four digits (typed into the settings file) is taken as the code and stored hashed; any other
// value that cannot be read leaves the default code in force (and says so in the log).
bool matches(const QString& input);

} // namespace HomePassword
