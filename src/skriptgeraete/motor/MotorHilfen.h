#pragma once
// What the script-device motors share: the bounded run of a script's due tasks, the words
// of a message as script values, and the steady clock of the page throttle.
#include <cstdint>
#include <string>
#include <vector>

#include "script/JsKontext.h"

namespace vyxvst
{

/** Runs the due tasks up to zielMs in the runtime's bounded rounds; stand (samples at
    48 kHz) follows each task's time. A task due again at the time just run rescheduled
    itself without delay: it waits for the next call, so it cannot hold the worker. */
void aufgabenLaufen(JsKontext& kontext, double zielMs, int64_t& stand);

/** The arguments of a message as script values, at most JsKontext::maxArgumente: a word that
    is all one number (read without the locale) becomes a number, every other word stays
    text; the first word of a "fronwy" bus message always stays text. */
std::vector<JsWert> nachrichtWerte(const std::string& name, const std::vector<std::string>& argumente);

/** Nanoseconds of the steady clock. */
int64_t motorUhrNs();

/** Reads a script's program record "<number>\t<own name>" into nummer and eigenerName; false
    for a text of another form (an error of the script evaluates to ""). */
bool programmStandLesen(const std::string& text, int& nummer, std::string& eigenerName);

} // namespace vyxvst
