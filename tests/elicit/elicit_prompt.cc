// elicit_prompt SERVER PARAMS-JSON: answers one elicitation/create request's params at this
// process's terminal, as zorv does in the middle of a call, and writes the ElicitResult to
// standard output. Exit status 0; 1 with the error on standard error; for Ctrl-C, "interrupted N"
// on standard output and 128 + N.
#include <iostream>

#include "json/reader.h"
#include "platform/platform.h"
#include "zorv/elicit.h"

int main(int argc, char** argv) {
  using namespace zorv;
  if (argc != 3) {
    std::cerr << "usage: elicit_prompt SERVER PARAMS-JSON\n";
    return 2;
  }
  auto params = json::Parse(argv[2]);
  if (!params.ok()) {
    std::cerr << params.error().text() << '\n';
    return 2;
  }
  platform::CatchInterrupts();
  app::ProcessTerminal terminal;
  Result<app::Elicited> answer = app::answerElicitation(argv[1], params->root(), terminal);
  if (!answer.ok()) {
    if (const auto* stop = answer.error().Find<app::PromptInterrupted>()) {
      std::cout << "interrupted " << stop->signal << std::endl;
      return 128 + stop->signal;
    }
    std::cerr << "Error: " << answer.error().text() << '\n';
    return 1;
  }
  std::cout << app::elicitResultJSON(*answer) << std::endl;
  return 0;
}
