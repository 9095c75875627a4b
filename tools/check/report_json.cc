/*
 * Builds the machine-readable report. FormatJson walks a CheckReport once and writes one top-level
 * object with members in a fixed order: config, filters, notes, velmora_path, processes,
 * path_answers, decision, system. Every value goes through one JsonWriter, so each Begin is closed
 * by the End with the matching bracket, and each Key is followed by exactly one value. Facts that
 * do not apply are written as null rather than left out, so every member is present in each
 * report. Paths and configuration text go through String, messages through Utf8, and fixed names
 * through Ascii.
 */
#include "tools/check/report_json.h"

#include "tools/check/json_writer.h"
#include "tools/check/report_words.h"

namespace velmora::check {
namespace {

// A name or owner that is missing or empty becomes null, so an empty string never appears for
// either.
void JsonProcess(JsonWriter& json, const ProcessFact& p) {
  json.Begin('{');
  json.Key("id");
  json.Unsigned(p.id);
  json.Key("name");
  if (p.details && !p.details->name.empty()) {
    json.String(p.details->name);
  } else {
    json.Null();
  }
  json.Key("owner");
  if (p.details && !p.details->owner.empty()) {
    json.String(p.details->owner);
  } else {
    json.Null();
  }
  json.End('}');
}

// "filter" holds the stored pattern, not the line as written; "line" ties the match to the filters
// entry with that line number.
void JsonMatch(JsonWriter& json, const Match& match) {
  json.Begin('{');
  json.Key("path");
  json.String(match.path);
  json.Key("filter");
  json.String(match.pattern);
  json.Key("line");
  json.Unsigned(match.line);
  json.End('}');
}

}  // namespace

std::string FormatJson(const CheckReport& report) {
  JsonWriter json;
  json.Begin('{');

  const ConfigFacts& config = report.config;
  json.Key("config");
  json.Begin('{');
  json.Key("path");
  json.String(config.path);
  json.Key("given");
  json.Bool(config.given);
  json.Key("read");
  // "read" is derived from the problem and is true exactly when none was recorded.
  json.Bool(config.problem == ConfigProblem::kNone);
  json.Key("problem");
  if (config.problem == ConfigProblem::kNone) {
    json.Null();
  } else {
    json.Ascii(NameOf(config.problem));
  }
  json.Key("message");
  json.Utf8(ProblemText(config));
  json.Key("error");
  // kErrorUnknown means no error code was captured, and it is written as null rather than as a
  // number.
  if (config.error == kErrorUnknown) {
    json.Null();
  } else {
    json.Unsigned(config.error);
  }
  json.Key("size");
  // An absent size or encoding is written as null, while lines is always a number, zero included.
  if (config.size) {
    json.Unsigned(*config.size);
  } else {
    json.Null();
  }
  json.Key("encoding");
  if (config.encoding) {
    json.Ascii(NameOf(*config.encoding));
  } else {
    json.Null();
  }
  json.Key("lines");
  json.Unsigned(config.lines);
  json.Key("filters_section");
  json.Bool(config.has_filters_section);
  json.End('}');

  json.Key("filters");
  json.Begin('[');
  for (const FilterFact& f : report.filters) {
    json.Begin('{');
    json.Key("line");
    json.Unsigned(f.line);
    json.Key("text");
    json.String(f.text);
    json.Key("kind");
    json.Ascii(f.regex ? "regexp" : "wildcard");
    json.Key("pattern");
    json.String(f.pattern);
    json.Key("same_as_line");
    if (f.same_as_line) {
      json.Unsigned(*f.same_as_line);
    } else {
      json.Null();
    }
    json.Key("compiles");
    json.Bool(f.compiles);
    json.Key("compile_error");
    // compile_error is null for a filter that compiles; otherwise it is an object holding the
    // message and the offset where compiling failed.
    if (f.compiles) {
      json.Null();
    } else {
      json.Begin('{');
      json.Key("message");
      json.Utf8(f.compile_error);
      json.Key("offset");
      json.Unsigned(f.compile_error_offset);
      json.End('}');
    }
    json.Key("matches_empty");
    json.Bool(f.matches_empty);
    json.Key("matches_velmora");
    json.Bool(f.matches_velmora);
    json.End('}');
  }
  json.End(']');

  json.Key("notes");
  json.Begin('[');
  for (const Note& note : report.notes) {
    json.Begin('{');
    json.Key("kind");
    json.Ascii(NameOf(note.kind));
    json.Key("line");
    json.Unsigned(note.line);
    json.Key("text");
    json.String(note.text);
    json.Key("count");
    json.Unsigned(note.count);
    json.Key("subject");
    // subject and limit carry data only for engine-limit notes; every other kind writes null for
    // both.
    if (note.kind == NoteKind::kEngineLimit) {
      json.String(note.subject);
    } else {
      json.Null();
    }
    json.Key("limit");
    if (note.kind == NoteKind::kEngineLimit) {
      json.Ascii(NameOf(note.outcome));
    } else {
      json.Null();
    }
    json.Key("message");
    json.Utf8(NoteMessage(note));
    json.End('}');
  }
  json.End(']');

  json.Key("velmora_path");
  json.String(report.velmora_path);

  const ScanFacts& scan = report.scan;
  json.Key("processes");
  json.Begin('{');
  json.Key("source");
  json.Ascii(scan.from_paths ? "paths" : "running");
  json.Key("snapshot_taken");
  json.Bool(scan.snapshot_taken);
  json.Key("listed");
  json.Unsigned(scan.listed);
  json.Key("read");
  json.Unsigned(scan.read);
  json.Key("unreadable");
  json.Unsigned(scan.unreadable);
  json.Key("kernel_threads");
  json.Unsigned(scan.kernel_threads);
  json.Key("hidden");
  json.Unsigned(scan.hidden);
  json.Key("ended");
  json.Unsigned(scan.ended);
  json.Key("other_unreadable");
  json.Unsigned(scan.other_unreadable);
  json.Key("privilege");
  json.Ascii(NameOf(scan.privilege));
  json.Key("service_privileged");
  json.Bool(scan.service_privileged);
  json.Key("left_out");
  if (scan.left_out) {
    json.String(*scan.left_out);
  } else {
    json.Null();
  }
  json.Key("velmora_added");
  json.Bool(scan.velmora_added);
  json.Key("paths");
  json.Begin('[');
  for (const WideString& path : scan.paths) json.String(path);
  json.End(']');
  json.Key("not_read");
  json.Begin('[');
  // not_read skips processes whose path was read and id zero. Kernel threads stay in, told apart
  // by "why", unlike the verbose text report, which drops them.
  for (const ProcessFact& p : scan.processes) {
    if (PathWasRead(p.outcome) || p.outcome == ProcessOutcome::kIdZero) {
      continue;
    }
    json.Begin('{');
    json.Key("id");
    json.Unsigned(p.id);
    json.Key("reason");
    json.Ascii(NameOf(p.outcome));
    json.Key("why");
    json.Ascii(NameOf(UnreadKindOf(p)));
    json.Key("name");
    if (p.details && !p.details->name.empty()) {
      json.String(p.details->name);
    } else {
      json.Null();
    }
    json.Key("owner");
    if (p.details && !p.details->owner.empty()) {
      json.String(p.details->owner);
    } else {
      json.Null();
    }
    json.End('}');
  }
  json.End(']');
  json.End('}');

  json.Key("path_answers");
  // path_answers is an array only when the paths came from --path; a scan of running processes
  // writes null, not an empty array.
  if (scan.from_paths) {
    json.Begin('[');
    for (const PathAnswer& answer : report.path_answers) {
      json.Begin('{');
      json.Key("path");
      json.String(answer.path);
      json.Key("matches");
      json.Begin('[');
      for (const Match& match : answer.matches) JsonMatch(json, match);
      json.End(']');
      json.End('}');
    }
    json.End(']');
  } else {
    json.Null();
  }

  const Decision& decision = report.decision;
  json.Key("decision");
  json.Begin('{');
  json.Key("request");
  // request is null on a veto because no request is made; hibernate and arguments are still
  // written. For example, no veto with hibernate false gives "sleep".
  if (decision.veto) {
    json.Null();
  } else {
    json.Ascii(decision.hibernate ? "hibernate" : "sleep");
  }
  json.Key("arguments");
  json.String(decision.arguments);
  json.Key("hibernate");
  json.Bool(decision.hibernate);
  json.Key("filters");
  json.Unsigned(decision.filter_count);
  json.Key("veto");
  if (decision.veto) {
    JsonMatch(json, *decision.veto);
  } else {
    json.Null();
  }
  json.Key("veto_processes");
  json.Begin('[');
  for (const ProcessFact& p : decision.veto_processes) JsonProcess(json, p);
  json.End(']');
  json.Key("matches");
  // Every match is listed only when report.all is set; otherwise only the first match appears,
  // under veto.
  if (report.all) {
    json.Begin('[');
    for (const Match& match : decision.matches) JsonMatch(json, match);
    json.End(']');
  } else {
    json.Null();
  }
  json.End('}');

  json.Key("system");
  if (!report.system.known) {
    json.Null();
  } else {
    const PowerStatus& status = report.system.status;
    json.Begin('{');
    json.Key("reached");
    json.Bool(status.reached);
    json.Key("problem");
    if (status.reached) {
      json.Null();
    } else {
      json.Utf8(status.problem);
    }
    json.Key("can_sleep");
    json.Ascii(NameOf(status.can_sleep));
    json.Key("can_hibernate");
    json.Ascii(NameOf(status.can_hibernate));
    json.Key("locks_listed");
    json.Bool(status.locks_listed);
    json.Key("locks");
    json.Begin('[');
    // Every lock is written whatever it inhibits, while the text report shows only locks whose
    // what mentions sleep.
    for (const InhibitorLock& lock : status.locks) {
      json.Begin('{');
      json.Key("what");
      json.Utf8(lock.what);
      json.Key("who");
      json.Utf8(lock.who);
      json.Key("why");
      json.Utf8(lock.why);
      json.Key("mode");
      json.Utf8(lock.mode);
      json.Key("uid");
      json.Unsigned(lock.uid);
      json.Key("pid");
      json.Unsigned(lock.pid);
      json.End('}');
    }
    json.End(']');
    json.End('}');
  }

  json.End('}');
  return json.Take();
}

}  // namespace velmora::check
