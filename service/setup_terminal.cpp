/*
 * Asks the set-up's questions on standard input, with prompts on standard error. Every question
 * goes through AskLine, which gives nothing when standard input is not a terminal or at the end of
 * input. AskSecret turns echo off around that call and then puts back the saved terminal mode.
 */
#include "service/setup_terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace zen {
namespace {

std::optional<std::string> AskLine(const std::string& prompt) {
    if (::isatty(STDIN_FILENO) == 0) {
        return std::nullopt;
    }
    std::fprintf(stderr, "%s", prompt.c_str());
    std::fflush(stderr);
    std::string answer;
    if (!std::getline(std::cin, answer)) {
        return std::nullopt;
    }
    return answer;
}

}  // namespace

std::optional<std::string> AskSecret(std::string_view prompt) {
    termios saved{};
    // If tcgetattr fails, nothing is returned, so echo is never turned off without a saved mode to
    // restore.
    if (::isatty(STDIN_FILENO) == 0 || ::tcgetattr(STDIN_FILENO, &saved) != 0) {
        return std::nullopt;
    }
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Lines typed ahead (a script's answers) are kept, not flushed: they are the answers.
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &quiet);
    std::optional<std::string> answer = AskLine(std::string(prompt));
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &saved);
    // The Enter key was not echoed, so the newline is printed here.
    std::fprintf(stderr, "\n");
    return answer;
}

bool AskYesNo(std::string_view caption, std::string_view question) {
    const std::optional<std::string> answer =
        AskLine(std::string(caption) + ": " + std::string(question) + " [y/N] ");
    // "yes" or "Y" gives true; an empty answer, "n", no terminal or the end of input gives false.
    return answer && !answer->empty() && (answer->front() == 'y' || answer->front() == 'Y');
}

std::optional<std::string> AskFileName(std::string_view prompt, std::string_view proposed) {
    std::optional<std::string> answer =
        AskLine(std::string(prompt) + " [" + std::string(proposed) + "]: ");
    // Only an empty line takes the proposal; the end of input stays nullopt.
    if (answer && answer->empty()) {
        answer = std::string(proposed);
    }
    return answer;
}

}  // namespace zen
