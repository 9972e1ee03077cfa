// The schema of tarnstat's JSON documents: it takes a document of each kind, refuses a document
// with a field missing, of the wrong type or unknown, and names the identifiers the command
// writes, no more and no fewer.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "ChsNames.h"
#include "TestSupport.h"

namespace {

using nlohmann::json;

// A const base that history() and timeline() copy, so a case that changes its document leaves the
// others alone. The two time fields name the same instant: 1700000000 is 2023-11-14T22:13:20Z.
const json kEntry = json::parse(R"({
    "time": "2023-11-14T22:13:20Z", "time_unix": 1700000000,
    "old_status": "OK", "old_status_id": "OK", "old_status_code": 0,
    "new_status": "Faulty", "new_status_id": "FAULTY", "new_status_code": 192,
    "initiator": "Field Engineer", "initiator_id": "FIELD_ENGINEER", "initiator_code": 102,
    "event": "Scrap", "event_id": "SCRAP", "event_code": 255,
    "detail1": 0, "detail2": 0, "message_type": 0, "reason": "x"})");

// Each call builds a new document. The cases below pick components by position, so the order
// matters: index 0 is readable and has no error, index 1 is unreadable, with a reason and null in
// every status field.
json show() {
  return json::parse(R"({"format_version": 1, "not_ok": 1, "unreadable": 1, "components": [
      {"location": "SB3", "type": "board", "readable": true, "status": "Faulty",
       "status_id": "FAULTY", "status_code": 192, "health": "Critical",
       "health_rollup": "Critical", "last_change": "2023-11-14T22:13:20Z",
       "last_change_unix": 1700000000},
      {"location": "SB5", "type": "board", "readable": false, "error": "powered off",
       "status": null, "status_id": null, "status_code": null, "health": null,
       "health_rollup": null, "last_change": null, "last_change_unix": null}]})");
}

// The inner braces make an array of one entry, since kEntry is an object and not a name-value
// pair; the outer braces hold only pairs and so make an object.
json history() { return {{"format_version", 1}, {"location", "SB3"}, {"entries", {kEntry}}}; }

// The location goes into a copy of the entry, because a timeline's entries need one and a
// history's must not have it. Of the three braces after "unreadable_frus", the first makes the
// array, the second the object and the third its first pair; with one fewer the value would be an
// object.
json timeline() {
  json entry = kEntry;
  entry["location"] = "SB3/P1";
  return {{"format_version", 1},
          {"since", nullptr},
          {"since_unix", nullptr},
          {"entries", {entry}},
          {"unreadable_frus", {{{"location", "SB5"}, {"error", "unreadable: I/O error"}}}}};
}

// Index 0 is a recorded FRU and index 1 an unreadable one whose record fields are all null; the
// cases below rely on that order.
json inventory() {
  return json::parse(R"({"format_version": 1, "unreadable": 1, "frus": [
      {"location": "SB3", "type": "board", "readable": true, "recorded": true,
       "description": "CPU board", "manufacture_location": "Plant 7", "part_number": "5017999",
       "serial_number": "A12345", "vendor": 62, "dash_level": "01", "rev_level": "05",
       "short_name": "CPUB", "time": "2023-11-14T22:13:20Z", "time_unix": 1700000000},
      {"location": "EX1", "type": "expander", "readable": false, "error": "corrupt",
       "recorded": false, "description": null, "manufacture_location": null,
       "part_number": null, "serial_number": null, "vendor": null, "dash_level": null,
       "rev_level": null, "short_name": null, "time": null, "time_unix": null}]})");
}

// The comment is empty but present: an empty text holds, while a case below shows that a missing
// one does not.
json blacklist() {
  return {{"format_version", 1},
          {"file", "/bl"},
          {"entries", {{{"component", "SB3/P1"}, {"comment", ""}}}}};
}

// This also underpins the next test: only because these documents hold unchanged can a refusal
// there be put down to the change a case makes.
TEST(JsonSchemaTests, ADocumentOfEveryKindHolds) {
  for (const json& document : {show(), history(), timeline(), inventory(), blacklist()}) {
    SCOPED_TRACE(document.dump());
    EXPECT_EQ(tarntest::schemaViolations(document.dump()), "");
  }
}

TEST(JsonSchemaTests, MalformedDocumentsAreRefused) {
  struct Case {
    const char* what;
    std::function<json()> make;
  };
  // The lambdas capture nothing; the builders and kEntry are reachable at namespace scope.
  const Case cases[] = {
      {"no format version",
       [] {
         json d = show();
         d.erase("format_version");
         return d;
       }},
      {"another format version",
       [] {
         // Still an integer, so it is the value that is refused, not the type.
         json d = history();
         d["format_version"] = 2;
         return d;
       }},
      {"an unknown field",
       [] {
         json d = blacklist();
         d["extra"] = 1;
         return d;
       }},
      {"a count as text",
       [] {
         json d = show();
         d["not_ok"] = "1";
         return d;
       }},
      {"a component without its health",
       [] {
         json d = show();
         d["components"][0].erase("health");
         return d;
       }},
      {"a readable component with an error",
       [] {
         json d = show();
         d["components"][0]["error"] = "corrupt";
         return d;
       }},
      {"an unreadable component without its reason",
       [] {
         json d = show();
         d["components"][1].erase("error");
         return d;
       }},
      {"an unreadable component with a status",
       [] {
         json d = show();
         // 0 is a valid code, as kEntry's old_status_code shows; what is wrong is a component that
         // could not be read having one at all.
         d["components"][1]["status_code"] = 0;
         return d;
       }},
      {"a reason no reader gives",
       [] {
         json d = show();
         d["components"][1]["error"] = "broken";
         return d;
       }},
      {"an unknown status identifier",
       [] {
         json d = show();
         d["components"][0]["status_id"] = "BROKEN";
         return d;
       }},
      {"a status code past a byte",
       [] {
         json d = show();
         // A byte ends at 255, so 256 is the first value past it.
         d["components"][0]["status_code"] = 256;
         return d;
       }},
      {"an unknown type",
       [] {
         json d = show();
         d["components"][0]["type"] = "cpu";
         return d;
       }},
      {"a time in another form",
       [] {
         json d = show();
         d["components"][0]["last_change"] = "2023-11-14 22:13";
         return d;
       }},
      {"an entry without its initiator identifier",
       [] {
         json d = history();
         d["entries"][0].erase("initiator_id");
         return d;
       }},
      {"an entry with a location in one component's history",
       [] {
         json d = history();
         d["entries"][0]["location"] = "SB3";
         return d;
       }},
      {"more entries than a history keeps",
       [] {
         json d = history();
         // Ten more on top of the one already there make eleven entries.
         for (int i = 0; i < 10; ++i) d["entries"].push_back(kEntry);
         return d;
       }},
      {"a timeline entry without its location",
       [] {
         json d = timeline();
         d["entries"][0].erase("location");
         return d;
       }},
      {"an unknown event identifier",
       [] {
         json d = timeline();
         d["entries"][0]["event_id"] = "FE";
         return d;
       }},
      {"an unreadable FRU without its reason",
       [] {
         json d = timeline();
         d["unreadable_frus"][0].erase("error");
         return d;
       }},
      {"a timeline without since",
       [] {
         json d = timeline();
         // The base document holds null here, so null is accepted and only the field's absence is
         // refused.
         d.erase("since");
         return d;
       }},
      {"a recorded FRU without its part number",
       [] {
         json d = inventory();
         // The field stays but is null, which holds only for a FRU without a record, such as index
         // 1.
         d["frus"][0]["part_number"] = nullptr;
         return d;
       }},
      {"a part number longer than its field",
       [] {
         json d = inventory();
         // Eight characters, one more than the "5017999" that holds.
         d["frus"][0]["part_number"] = "50179990";
         return d;
       }},
      {"a vendor code as text",
       [] {
         json d = inventory();
         // 0x3e is 62, the base document's own vendor code, so only its form as text is wrong.
         d["frus"][0]["vendor"] = "0x3e";
         return d;
       }},
      {"a FRU without a record holding a text",
       [] {
         json d = inventory();
         d["frus"][1]["description"] = "x";
         return d;
       }},
      {"an unreadable FRU that is recorded",
       [] {
         json d = inventory();
         d["frus"][0]["readable"] = false;
         // The reason is supplied so that the refusal does not hang on a missing error, but on the
         // FRU being unreadable and recorded at once.
         d["frus"][0]["error"] = "corrupt";
         return d;
       }},
      {"a blacklist entry without its comment",
       [] {
         json d = blacklist();
         d["entries"][0].erase("comment");
         return d;
       }},
      {"not a document of tarnstat", [] { return json::array(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Any violation satisfies this, whatever its wording, so a case should change no more than it
    // has to.
    EXPECT_NE(tarntest::schemaViolations(c.make().dump()), "");
  }
}

// The identifiers the schema allows are those the command's tables give, for every byte.
TEST(JsonSchemaTests, TheIdentifiersAreTheCommandsOwn) {
  // If the file cannot be opened, the parse throws on the empty input and the test fails instead
  // of comparing nothing.
  std::ifstream in(TARN_JSON_SCHEMA_FILE);
  const json schema = json::parse(in);
  // The schema is const, so operator[] cannot add a missing key: the names looked up here and
  // below have to exist in the file.
  const json& defs = schema["$defs"];
  struct Case {
    const char* def;
    const tarnstat::NameTable& names;
  };
  const Case cases[] = {
      {"status_id", tarnstat::kStatusNames},
      {"initiator_id", tarnstat::kInitiatorNames},
      {"event_id", tarnstat::kEventNames},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.def);
    // Starts with null because each of the three enums must allow it too, as in the status_id of
    // an unreadable component.
    std::set<json> written{nullptr};
    // Goes through all 256 values of a byte; those for which the table gives no identifier return
    // null and are skipped.
    for (unsigned value = 0; value < 256; ++value)
      if (const char* id = c.names.id(value)) written.insert(id);
    const std::set<json> allowed(defs[c.def]["enum"].begin(), defs[c.def]["enum"].end());
    // Equality checks both directions: an identifier missing from the schema fails, and so does
    // one the tables never give. As sets, the order in the file does not matter.
    EXPECT_EQ(allowed, written);
  }
  std::set<json> types;
  // Asks for a name for every 7-bit character, not just the letters of real types, so whatever
  // name the others get must be in the enum as well. Null is not added here, so the enum must not
  // list it.
  for (int letter = 0; letter < 128; ++letter)
    types.insert(tarnstat::componentTypeName(static_cast<ChsComponentType_t>(letter)));
  const json& allowed = defs["component_type"]["enum"];
  EXPECT_EQ(std::set<json>(allowed.begin(), allowed.end()), types);
}

}  // namespace
