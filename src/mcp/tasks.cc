// Tasks: a tools/call that the server answers with a task in place of its result. The task is
// asked for its status until it ends, and its result then stands in for the call's answer.
//
// The two eras differ in where the result comes from (Era::task_status_holds_result): the
// handshake era takes it with tasks/result, the stateless revision's last status carries it. A
// task that needs input the client cannot give ends the call: in the handshake era tasks/result
// brings the server's questions, which the connection answers as it answers any it cannot serve.
#include <algorithm>
#include <cmath>
#include <thread>

#include "base/interrupt.h"
#include "json/decode.h"
#include "mcp/client.h"
#include "text/quote.h"

namespace zorv::mcp {
namespace {

struct TaskState {
  std::string id;
  std::string status;
  std::string message;
  std::chrono::milliseconds poll = kDefaultTaskPoll;
};

constexpr std::string_view kStatuses[] = {"working", "input_required", "completed", "failed", "cancelled"};

// Reads a task: the CreateTaskResult's (the handshake era's "task" member, or the stateless
// revision's flat result) or a tasks/get answer.
Status ReadTask(const json::Value& task, TaskState& out) {
  if (!task.is_object()) return json::UnmarshalValueError(task.kind(), "Task");
  for (auto [field, value] :
       {std::pair{"taskId", &out.id}, std::pair{"status", &out.status}, std::pair{"statusMessage", &out.message}}) {
    if (Status st = json::ReadString(task, "Task", field, *value); !st.ok()) return st;
  }
  if (out.id.empty()) return Error("task without an id");
  if (std::find(std::begin(kStatuses), std::end(kStatuses), out.status) == std::end(kStatuses)) {
    return Error("unknown task status " + text::Quote(out.status));
  }
  // The revisions name the suggestion differently; a suggestion that is no number is none.
  for (std::string_view field : {"pollIntervalMs", "pollInterval"}) {
    if (auto v = task.Find(field); v && v->is_number() && !std::isnan(v->as_number())) {
      double ms = std::clamp(v->as_number(), static_cast<double>(kMinTaskPoll.count()),
                             static_cast<double>(kMaxTaskPoll.count()));
      out.poll = std::chrono::milliseconds(static_cast<std::int64_t>(ms));
      break;
    }
  }
  return Status::Ok();
}

// A task id as errors show it: as it is when plain, else quoted.
std::string ShownId(std::string_view id) {
  bool plain = id.size() <= 128 && std::all_of(id.begin(), id.end(), [](char c) {
                 return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        std::string_view("-_.:").find(c) != std::string_view::npos;
               });
  return plain ? std::string(id) : text::Quote(id);
}

// Sleeps for `d`, or less when the user asks to stop.
void Wait(std::chrono::milliseconds d) {
  const auto end = std::chrono::steady_clock::now() + d;
  while (!base::Interrupted()) {
    auto left = end - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(20)));
  }
}

std::string TaskParams(std::string_view id, const Era& era, const Implementation& client) {
  json::Writer w;
  w.BeginObject().Key("taskId").String(id);
  era.WriteMeta(w, client, {});
  w.EndObject();
  auto text = w.Finish();
  return text.ok() ? std::move(text).value() : std::string();
}

Error Calling(std::string_view method, Error cause) {
  return Error::Wrap("calling " + text::Quote(method) + ": ", std::move(cause));
}

}  // namespace

Result<jsonrpc::Message> Session::AwaitIfTask(jsonrpc::Message m, bool asked_for_task) {
  if (!m.result || !m.result->is_object()) return m;
  const json::Value& r = *m.result;
  // Where the server decides, its result says; servers of the handshake's revisions send no
  // result type, and one that sends "task" unasked is not heard.
  auto type = era().asks_for_tasks() ? std::nullopt : r.FindField("resultType");
  if (type && type->is_string() && type->as_string() == "task") {
    return AwaitTask(r, m.document);
  }
  // Where the client asked for a task, the answer holds it; elsewhere a member of that name is
  // none of the call's business.
  if (auto task = asked_for_task ? r.Find("task") : std::nullopt; task && task->is_object()) {
    return AwaitTask(*task, m.document);
  }
  return m;
}

Result<jsonrpc::Message> Session::AwaitTask(const json::Value& created,
                                            const std::shared_ptr<const json::Document>& document) {
  const Era& era = this->era();
  TaskState task;
  if (Status st = ReadTask(created, task); !st.ok()) return Calling("tools/call", st.error());
  std::string shown;  // the status message last shown
  // What the last status carried, where the era puts the outcome there.
  std::optional<json::Value> result;
  std::string failure;
  std::shared_ptr<const json::Document> result_document = document;
  auto take = [&](const json::Value& status) {
    if (task_status_ && !task.message.empty() && task.message != shown) task_status_(shown = task.message);
    if (!era.task_status_holds_result()) return;
    if (task.status == "completed") result = status.Find("result");
    if (auto error = status.Find("error"); task.status == "failed" && error && error->is_object()) {
      if (auto message = error->Find("message"); message && message->is_string()) {
        failure = std::string(message->as_string());
      }
    }
  };
  take(created);
  const std::string id = task.id;
  for (;;) {
    if (task.status == "failed" || task.status == "cancelled") break;
    if (task.status == "completed" && (result || !era.task_status_holds_result())) break;
    if (task.status == "input_required") {
      if (!era.task_status_holds_result()) break;  // tasks/result brings the questions
      return Error("task " + ShownId(id) + " asks for input that this client cannot give");
    }
    Wait(task.poll);
    if (base::Interrupted()) {
      CancelTask(id);
      return Error("interrupted");
    }
    auto m = Request("tasks/get", TaskParams(id, era, client_), era.CallHeaders(id, {}));
    if (!m.ok()) {
      if (base::Interrupted()) CancelTask(id);
      return m.error();
    }
    if (!m->result || !m->result->is_object()) {
      return Calling("tasks/get", Error("invalid result: not a task"));
    }
    TaskState next;
    next.poll = task.poll;  // a suggestion holds until the server makes another
    Status st = era.CheckComplete(*m->result, "GetTaskResult");
    if (st.ok()) st = ReadTask(*m->result, next);
    if (!st.ok()) return Calling("tasks/get", st.error());
    if (next.id != id) return Calling("tasks/get", Error("answered for task " + ShownId(next.id)));
    task = std::move(next);
    result_document = m->document;
    take(*m->result);
  }

  if (task.status == "failed") {
    if (failure.empty()) failure = task.message.empty() ? "no reason given" : task.message;
    return Error("task " + ShownId(id) + " failed: " + failure);
  }
  if (task.status == "cancelled") {
    return Error("task " + ShownId(id) + " was cancelled" + (task.message.empty() ? "" : ": " + task.message));
  }
  if (result) {
    jsonrpc::Message out;
    out.result = *result;
    out.document = std::move(result_document);
    return out;
  }
  auto m = Request("tasks/result", TaskParams(id, era, client_), era.CallHeaders(id, {}));
  if (!m.ok() && base::Interrupted()) CancelTask(id);
  return m;
}

void Session::CancelTask(std::string_view id) {
  const std::int64_t request_id = next_id_++;
  (void)conn_.CallAfterStop(request_id, "tasks/cancel",
                            jsonrpc::EncodeRequest(request_id, "tasks/cancel", TaskParams(id, era(), client_)),
                            era().CallHeaders(id, {}));
}

}  // namespace zorv::mcp
