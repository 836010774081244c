/*
 * Provides two prompt handlers that never ask a person: LogPrompts writes each prompt as a log
 * line, and ScriptedPrompts records each prompt and answers from a queue of preset answers. In
 * both, show forwards to showCaptioned with an empty caption, and safeDefaultAnswer supplies the
 * answer when none is given otherwise.
 */
#include "platform/Prompts.h"
#include "platform/Log.h"

#include <cstdio>

namespace spoolar {

PromptAnswer safeDefaultAnswer(PromptButtons buttons)
{
    switch (buttons) {
    case PromptButtons::Ok:
    case PromptButtons::OkCancel:
        return PromptAnswer::Ok;
    case PromptButtons::YesNo:
        return PromptAnswer::No;
    case PromptButtons::AbortRetryIgnore:
        return PromptAnswer::Ignore;
    }
    // Reached only by a value outside the listed enumerators, such as one cast from an integer.
    return PromptAnswer::Ok;
}

namespace {
const char* kindWord(PromptKind kind)
{
    switch (kind) {
    case PromptKind::Error:
        return "ERRORE";
    case PromptKind::Warning:
        return "AVVISO";
    case PromptKind::Information:
        return "INFORMAZIONE";
    case PromptKind::Confirmation:
        return "CONFERMA";
    }
    return "";
}
} // namespace

PromptAnswer LogPrompts::show(PromptKind kind, PromptButtons buttons, std::string_view text)
{
    return showCaptioned(kind, buttons, text, {});
}

PromptAnswer LogPrompts::showCaptioned(PromptKind kind, PromptButtons buttons,
                                       std::string_view text, std::string_view caption)
{
    // A Warning captioned "Stampa" with text "x" becomes "[AVVISO] Stampa: x"; without a caption
    // the colon part is dropped.
    std::string line = "[";
    line += kindWord(kind);
    line += "] ";
    if (!caption.empty())
        line.append(caption).append(": ");
    line.append(text);
    // Information and Confirmation prompts both log at Info level.
    writeLogLine(line, kind == PromptKind::Error     ? LogLevel::Error
                       : kind == PromptKind::Warning ? LogLevel::Warning
                                                     : LogLevel::Info);
    return safeDefaultAnswer(buttons);
}

PromptAnswer ScriptedPrompts::show(PromptKind kind, PromptButtons buttons, std::string_view text)
{
    return showCaptioned(kind, buttons, text, {});
}

PromptAnswer ScriptedPrompts::showCaptioned(PromptKind kind, PromptButtons buttons,
                                            std::string_view text, std::string_view caption)
{
    m_shown.push_back({kind, buttons, std::string(text), std::string(caption)});
    // Once the queued answers run out, each later prompt gets the default answer while still being
    // recorded.
    if (m_answers.empty())
        return safeDefaultAnswer(buttons);
    const PromptAnswer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

} // namespace spoolar
