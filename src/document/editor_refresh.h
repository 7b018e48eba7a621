// What an editor did with its screen when the document changed under it.
#pragma once

namespace tarvo {

enum class EditorRefresh {
  Kept,       // the screen stays as it is
  ReadAgain,  // the definition on screen changed elsewhere and was read again
  Cleared,    // the definition on screen is gone; the screen was cleared
};

}  // namespace tarvo
