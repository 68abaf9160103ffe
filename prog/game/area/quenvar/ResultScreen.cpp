#include "prog/game/area/quenvar/ResultScreen.h"

namespace {
result_screen::ChoiceQuery gResultChoiceQuery = nullptr;
}  // namespace

namespace result_screen {

void setChoiceQuery(ChoiceQuery query) { gResultChoiceQuery = query; }

s32 getChoice() { return gResultChoiceQuery ? gResultChoiceQuery() : CHOICE_GO_ON; }

}  // namespace result_screen
