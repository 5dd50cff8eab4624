#pragma once

#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// "3:30", "3:30 pm", "15:45", "7pm", "12:30:45": the time group the classifier writes.
Rule englishTimeGroup();
// "three thirty", "three thirty PM", "ten o'clock", "seven PM", "twelve hours thirty minutes
// forty five seconds".
Rule englishTimeReader();

}  // namespace textnorm::grammars
