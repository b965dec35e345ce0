#include "zorv/commands.h"

#include <memory>
#include <ostream>

#include "http/url.h"
#include "text/quote.h"
#include "zorv/discovery.h"
#include "zorv/names.h"
#include "zorv/schemaflags.h"
#include "zorv/texts.h"

namespace zorv::app {

void addSchemaFlags(cli::Command& command, const inputSchema& schema) {
  for (auto& f : schemaFlags(schema)) {
    if (f.fate != SchemaFlag::Fate::kDeclared) continue;
    // Names are unique by construction and "help" is never declared, so this cannot fail.
    auto flag = command.flags().Add(f.kind, std::move(f.flag), std::move(f.usage));
    if (!flag.ok()) continue;
    if (f.choices != nullptr) (*flag)->set_choices(*f.choices);
    if (f.check) (*flag)->set_check(std::move(f.check));
  }
}

Result<ArgumentMap> collectArguments(const cli::Command& command, const inputSchema& schema) {
  ArgumentMap args;
  std::string missing;
  const auto& flags = command.flags();
  const RequiredNames required(schema);
  for (const auto& f : schemaFlags(schema)) {
    // A property whose flag name went to another property or to --help cannot be given; it is
    // neither read from the other's flag nor demanded.
    if (f.fate != SchemaFlag::Fate::kDeclared) continue;
    const cli::Flag* flag = flags.Lookup(f.flag);
    if (flag == nullptr) continue;
    if (flag->changed()) {
      auto v = flags.Get(f.flag);
      if (!v.ok()) return v.error();
      args.emplace(f.property, std::move(*v));
    } else if (required.contains(f.property)) {
      if (!missing.empty()) missing += ", ";
      missing += "--" + f.flag;
    }
  }
  if (!missing.empty()) return Error("missing required flags: " + missing);
  return args;
}

void addServerCommand(cli::Command& root, const ServerInfo& server, std::vector<mcpTool> tools,
                      const std::string& baseURL, ToolCaller call) {
  const std::string url = serverURL(baseURL, server.Name, server.URL);
  const std::string description =
      server.Description.empty() ? texts::serverWithoutDescription(text::Quote(server.Name)) : server.Description;
  // A password in the URL is used for requests, never shown.
  const std::string longDescription = description + "\n\nURL: " + http::RedactPassword(url);
  auto cmd = std::make_unique<cli::Command>(server.Name, firstLine(description), longDescription,
                                            [](cli::Command& self, const std::vector<std::string>&) {
                                              self.PrintHelp();
                                              return Status::Ok();
                                            });

  auto names = deduplicateNames(server.Name, tools);
  // What every tool command of the server shares, held once.
  struct Server {
    std::string url;
    ToolCaller call;
  };
  auto shared = std::make_shared<const Server>(Server{url, std::move(call)});
  for (std::size_t i = 0; i < tools.size(); ++i) {
    auto tool = std::make_shared<mcpTool>(std::move(tools[i]));
    auto run = [shared, tool](cli::Command& self, const std::vector<std::string>&) -> Status {
      auto found = toolSchema(*tool);
      if (!found.ok()) return found.error();
      const inputSchema& schema = **found;
      for (const auto& f : schemaFlags(schema))
        if (auto w = shadowedPropertyWarning(tool->Name, f); !w.empty()) self.Err() << w;
      auto args = collectArguments(self, schema);
      if (!args.ok()) return args.error();
      return shared->call(shared->url, tool->Name, *args, self.Out());
    };
    // The description lives on in the command; the tool needs it no more.
    std::string summary = firstLine(tool->Description);
    auto& t = cmd->AddCommand(std::make_unique<cli::Command>(std::move(names[i]), std::move(summary),
                                                             std::move(tool->Description), std::move(run)));
    // A run shows or parses the flags of one tool at most: the others are never declared.
    t.declare_flags = [tool](cli::Command& self) -> Status {
      auto schema = toolSchema(*tool);
      if (!schema.ok()) return schema.error();
      addSchemaFlags(self, **schema);
      return Status::Ok();
    };
  }
  root.AddCommand(std::move(cmd));
}

}  // namespace zorv::app
