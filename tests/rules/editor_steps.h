// A table of editor commands run in order, each with the outcome, status
// text and error text it must give: the editors' tests walk a definition
// through add, update, read, read next and delete this way.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

#include "engine/editor_outcome.h"

namespace tarvo::testing {

struct EditorStep {
  const char* what;
  std::function<EditorOutcome()> run;
  bool ok;
  const char* status;
  const char* error;
};

inline void RunEditorSteps(std::initializer_list<EditorStep> steps) {
  for (const EditorStep& s : steps) {
    SCOPED_TRACE(s.what);
    const EditorOutcome o = s.run();
    EXPECT_EQ(o.ok, s.ok);
    EXPECT_EQ(o.status, s.status);
    EXPECT_EQ(o.error, s.error);
  }
}

}  // namespace tarvo::testing
