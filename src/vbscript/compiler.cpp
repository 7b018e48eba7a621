// The compiler: lexer, parser and resolver in turn (lexer.*, parser.*,
// resolver.*); a compile error ends it with the error's number and place.
#include "vbscript/compiler.h"

#include <new>

#include "vbscript/resolver.h"

namespace tarvo::vbs {

std::shared_ptr<Program> CompileScript(std::string_view source, FragmentKind kind, CompileEnv* env,
                                       CompileError& err, const std::vector<std::string>& host_names) {
  auto prog = std::make_shared<Program>();
  prog->source_bytes = source.size();
  try {
    syntax::ParseFacts facts = syntax::ParseProgram(syntax::Lex(source), *prog, kind);
    if (env && kind != FragmentKind::Script) prog->option_explicit |= env->option_explicit;
    syntax::ResolveProgram(*prog, kind, env, host_names, facts);
  } catch (syntax::CompileFail& f) {
    err = f.e;
    return nullptr;
  } catch (std::bad_alloc&) {
    err.error = ScriptError::Make(kErrOutOfMemory);
    err.line = 0;
    return nullptr;
  }
  return prog;
}

}  // namespace tarvo::vbs
