/*
 * Checks a typed home password by passing it to `HomePassword::matches`.
 */
#include "app/ui/PasswordProtectedHomeButtonController.h"

#include "app/ui/HomePassword.h"

bool PasswordProtectedHomeButtonController::verifyHomePassword(const QString& passwordInput) const {
    return HomePassword::matches(passwordInput);
}
