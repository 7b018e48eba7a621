// The checks a template must pass before the document stores it.
#pragma once

#include "utils/result.h"

namespace tarvo {

class CTarvoDoc;
class Template;

// Success when the template is acceptable, else the first problem found:
// a field that does not exist, a bit number outside 0 to 192, a second
// bitmap of a kind, a variable bitmap beside other bitmaps, bit numbers
// without any bitmap, or a template that embeds itself (directly or through
// other templates). The template need not be in the document yet.
[[nodiscard]] Status CheckTemplate(const CTarvoDoc& doc, const Template& tmpl);

// True when walking `tmpl` would reach a template of the same name again
// through TEMPLATEFIELD fields (the document's templates, with `tmpl` in
// place of the stored one of its name).
[[nodiscard]] bool TemplateEmbedsItself(const CTarvoDoc& doc, const Template& tmpl);

}  // namespace tarvo
