#pragma once
// The result screen's choice as the story flows read it once the screen has
// finished: 1 go on, 2 save first, 3 (or another value) leave. The result
// screen comes with the GUI, which installs its answer here; until then a
// screen that is not there has finished at once and its choice is the first
// one, go on.
//
//   result_screen::setChoiceQuery(&myChoice);
//   switch (result_screen::getChoice()) ...
#include "engine/core/KzTypes.h"

namespace result_screen {
inline constexpr s32 CHOICE_GO_ON = 1;
inline constexpr s32 CHOICE_SAVE = 2;
inline constexpr s32 CHOICE_LEAVE = 3;

using ChoiceQuery = s32 (*)();
void setChoiceQuery(ChoiceQuery query);
s32 getChoice();
}  // namespace result_screen
