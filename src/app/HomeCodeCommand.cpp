/*
 * Reads a new home code from standard input and checks it with HomePassword. On a terminal it asks
 * a second time, with echo off, before storing the code. The exit status is 0 when the code is
 * changed and 2 on any refusal.
 */
#include "app/HomeCodeCommand.h"

#include "ui/HomePassword.h"

#include <QString>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace homeCodeCommand {
namespace {

// One line of standard input without its line ending; nothing at end of input.
std::optional<QString> readLine(const char* prompt, bool interactive) {
    termios saved{};
    if (interactive) {
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios silent = saved;
        // Only echo is cleared, so the line still ends on Enter; the saved settings are put back
        // right after the read.
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    }
    std::string line;
    const bool gotLine = static_cast<bool>(std::getline(std::cin, line));
    if (interactive) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        // Ends the prompt's line, since the Enter the user typed was not echoed.
        std::fputs("\n", stderr);
    }
    if (!gotLine) {
        return std::nullopt;
    }
    // A CRLF line such as "1234\r" still counts as four digits.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return QString::fromStdString(line);
}

} // namespace

int run() {
    const bool interactive = isatty(STDIN_FILENO) == 1;
    const auto code = readLine("New home code (four digits): ", interactive);
    if (!code || !HomePassword::isValidCode(*code)) {
        std::fputs("The home code must be exactly four digits; nothing was changed.\n", stderr);
        return 2;
    }
    // Piped input is read once, with no prompt answered and no repeat.
    if (interactive) {
        const auto repeated = readLine("Repeat the new home code: ", interactive);
        if (!repeated || *repeated != *code) {
            std::fputs("The two codes differ; nothing was changed.\n", stderr);
            return 2;
        }
    }
    HomePassword::setCode(*code);
    std::fputs("The home code has been changed.\n", stderr);
    return 0;
}

} // namespace homeCodeCommand
