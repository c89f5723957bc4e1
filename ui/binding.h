// Rows edit the bindings that the settings store hands out.
#pragma once

#include "settings/binding.h"

namespace padlark::ui {

using padlark::settings::Binding;

}  // namespace padlark::ui
