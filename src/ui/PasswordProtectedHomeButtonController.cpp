/*
 * Delegates the home-button check to HomePassword::matches, passing the input unchanged.
 */
#include "ui/PasswordProtectedHomeButtonController.h"

#include "ui/HomePassword.h"

bool PasswordProtectedHomeButtonController::verifyHomePassword(const QString& passwordInput) const {
    return HomePassword::matches(passwordInput);
}
