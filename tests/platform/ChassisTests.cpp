// The chassis model: its stored description, the positions, the board types and sub-FRUs.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "SimChassis.h"
#include "sim/BoardParts.h"
#include "sim/Chassis.h"
#include "sim/ChassisError.h"
#include "sim/Crc32.h"
#include "sim/DurableFile.h"
#include "sim/FruTree.h"

namespace {

TEST(ChassisTests, DescriptionRoundTrips) {
  sim::Chassis chassis = sim::Chassis::makeFull();
  chassis.setPowered("SB4", false);
  chassis.setReady("CS1", false);
  chassis.setBoardType("IO5", "SPCI");
  chassis.setPlatformUnanswered();
  // The section is given with spaces and read back without them, so a section keeps its JSON value
  // and not its exact text.
  chassis.setSection("lockd", "{\"locks\": [1, 2]}");
  const sim::Chassis again = sim::Chassis::parse(chassis.serialize());
  // Equal texts alone would not show a value that serialize leaves out, so the changed values are
  // also read one by one below.
  EXPECT_EQ(again.serialize(), chassis.serialize());
  EXPECT_FALSE(again.unit("SB4")->powered);
  EXPECT_FALSE(again.seepromsAnswer("CS1"));
  EXPECT_EQ(again.boardType("IO5"), "SPCI");
  EXPECT_FALSE(again.platformAnswers());
  EXPECT_EQ(again.section("lockd"), "{\"locks\":[1,2]}");
  EXPECT_EQ(again.unit("SB0")->parts, sim::defaultParts("CPU"));
}

TEST(ChassisTests, DamagedDescriptionsAreRefusedWithTheReason) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // The reason is a piece of the expected message, so a text refused for some other fault fails
  // its case. The last cases are well-formed JSON that breaks a rule of the model: a board without
  // its expander, for example, or C3V1 and C3VX1, which both claim place 1.
  constexpr Case kCases[] = {
      {"", "not a JSON object"},
      {"[1]", "not a JSON object"},
      {"{\"format\": 2, \"platformType\": \"X\", \"units\": {}}", "\"format\" is not 1"},
      {"{\"format\": 1, \"units\": {}}", "\"platformType\" is missing"},
      {"{\"format\": 1, \"platformType\": 7, \"units\": {}}", "neither a text nor null"},
      {"{\"format\": 1, \"platformType\": \"X\", \"units\": []}", "\"units\" is not an object"},
      {"{\"format\": 1, \"platformType\": \"X\", \"units\": {\"SB99\": {}}}", "unknown unit"},
      {"{\"format\": 1, \"platformType\": \"X\", \"units\": {\"CP\": {\"powered\": 1}}}",
       "is not true/false"},
      {"{\"format\": 1, \"platformType\": \"X\", \"units\": {\"CP\": {\"colour\": 1}}}",
       "unknown key"},
      {"{\"format\": 1, \"platformType\": \"X\", \"units\": {\"SB0\": {\"boardType\": \"CPU\"}}}",
       "needs EX0"},
      {"{\"format\": 1, \"platformType\": \"X\", \"units\": {\"EX0\": {}, \"SB0\": {}}}",
       "board type \"\""},
      {"{\"format\": 1, \"platformType\": \"X\", \"units\": {\"EX0\": {}, \"IO0\": "
       "{\"boardType\": \"HPCI+\", \"parts\": [\"C3V1\", \"C3VX1\"]}}}",
       "take one place"},
      {"{\"format\": 1, \"platformType\": \"X\", \"units\": {\"EX0\": {}, \"IO0\": "
       "{\"boardType\": \"MCPU\", \"parts\": [\"P2/E0\"]}}}",
       "no part \"P2/E0\""},
      {"{\"format\": 1, \"platformType\": \"X\", \"units\": {\"FT0\": {\"boardType\": \"CPU\"}}}",
       "takes no board type"},
      {"{\"format\": 1, \"platformType\": \"\", \"units\": {}}", "1 to 64 characters"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.text);
    try {
      sim::Chassis::parse(k.text);
      // Reached only when parse did not throw. The loop goes on, so one accepted text does not
      // hide the cases after it.
      ADD_FAILURE() << "accepted";
    } catch (const sim::ChassisError& e) {
      EXPECT_NE(std::string(e.what()).find(k.reason), std::string::npos) << e.what();
    }
  }
}

TEST(ChassisTests, DeeplyNestedDescriptionsAreRefused) {
  // Deep enough to exhaust the stack of a recursive writer; 64 levels are still fine.
  constexpr size_t kDeep = 200000;
  // The brackets balance, so this is valid JSON and its depth is the one thing to refuse.
  const std::string deep = std::string(kDeep, '[') + std::string(kDeep, ']');
  const std::string head = "{\"format\": 1, \"platformType\": \"X\", \"units\": {}, \"lockd\": ";
  EXPECT_THROW(sim::Chassis::parse(head + deep + "}"), sim::ChassisError);
  sim::Chassis chassis;
  // The setter has to keep the same limit as parse, or a chassis could be stored that cannot be
  // loaded again.
  EXPECT_THROW(chassis.setSection("lockd", deep), sim::ChassisError);
  // Sixty arrays inside the description's own object make 61 levels, just within the 64.
  const std::string fine = std::string(60, '[') + std::string(60, ']');
  EXPECT_EQ(sim::Chassis::parse(head + fine + "}").section("lockd"), fine);
}

TEST(ChassisTests, UnitNamesAreCanonical) {
  struct Case {
    const char* text;
    const char* unit;
  };
  constexpr Case kCases[] = {{"sb3", "SB3"},       {"SB17", "SB17"}, {"SB18", ""}, {"SB03", ""},
                             {"Scper1", "SCPER1"}, {"SC2", ""},      {"CP", "CP"}, {"CP0", ""},
                             {"FT7", "FT7"},       {"PS6", ""},      {"EX", ""},   {"", ""},
                             {"IO-1", ""},         {"cs1", "CS1"}};
  // Letter case is folded, but a leading zero, a missing number or one past the last position
  // gives an empty name. So "sb3" becomes SB3 while "SB03" is refused, and a unit cannot be stored
  // under two spellings.
  for (const Case& k : kCases) EXPECT_EQ(sim::Chassis::canonicalUnit(k.text), k.unit) << k.text;
  // CP is single; CS, SC and SCPER have two positions each; EX, SB and IO have 18 each, which
  // makes the 54; then come eight FT and six PS, 75 in all.
  EXPECT_EQ(sim::Chassis::positions().size(), 1u + 2 + 2 + 2 + 54 + 8 + 6);
}

TEST(ChassisTests, ModifyStoresDurablyOrNotAtAll) {
  tarntest::SimChassis stored;
  sim::Chassis::modify([](sim::Chassis& c) { c.setBoardType("SB1", "V3CPU"); });
  EXPECT_EQ(sim::Chassis::current()->boardType("SB1"), "V3CPU");
  const std::string before = sim::Chassis::load().serialize();
  EXPECT_THROW(sim::Chassis::modify([](sim::Chassis& c) {
                 // This step is valid and comes first on purpose: if modify stored changes as they
                 // were made, SB1 would be off in the text compared below.
                 c.setPowered("SB1", false);
                 c.setPowered("SB9", false);  // not present: the whole change is dropped
               }),
               sim::ChassisError);
  EXPECT_EQ(sim::Chassis::load().serialize(), before);
  // A board keeps its slot's power state when replaced.
  sim::Chassis::modify([](sim::Chassis& c) {
    // The order matters: the slot is switched off first, then the new board type is set, and the
    // new board must not come up powered.
    c.setPowered("IO2", false);
    c.setBoardType("IO2", "HPCI");
  });
  EXPECT_FALSE(sim::Chassis::current()->unit("IO2")->powered);
  EXPECT_EQ(sim::Chassis::serviceDirectory("lockd"), sim::Chassis::directory() + "/lockd");
  // The service name becomes part of a path, so one that steps out of the chassis directory is
  // refused.
  EXPECT_THROW(sim::Chassis::serviceDirectory("../x"), sim::ChassisError);
}

TEST(ChassisTests, LinksInTheChassisDirectoryLeadNoWriteOutside) {
  // A link where the chassis keeps a temporary, a lock or the change counter, pointing at
  // somebody's file outside (or at a name there): storing a change never writes through it.
  struct Case {
    // The link's name within the chassis directory, where the store would put a file of its own.
    const char* link;
    // Without a target the link dangles, and opening it for creation would make a new file
    // outside; with one, the danger is overwriting what is there.
    bool targetExists;
    bool refused;  // the change fails with an error instead
  };
  constexpr Case kCases[] = {
      {"chassis.json.new", true, false},
      {"chassis.cache.new", true, false},
      {"changes", true, false},
      {"chassis.lock", false, true},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.link);
    tarntest::TempRoot root;
    // The directories must exist before the first store, because the link has to be waiting there
    // when the store arrives.
    std::filesystem::create_directories(sim::Chassis::seepromDirectory());
    const std::string victim = root.path("/victim");
    if (k.targetExists) root.writeFile("/victim", "precious\n");
    std::filesystem::create_symlink(victim, sim::Chassis::directory() + "/" + k.link);
    bool refused = false;
    try {
      // Two writes in a row, a plain store and a modify, so the names are used again after the
      // first write has dealt with the link.
      sim::Chassis::makeDefault().store();
      sim::Chassis::modify([](sim::Chassis& c) { c.setPowered("CS0", false); });
      EXPECT_FALSE(sim::Chassis::current()->unit("CS0")->powered);
    } catch (const sim::ChassisError&) {
      refused = true;
    }
    EXPECT_EQ(refused, k.refused);
    // A refused change is held to this as well: an existing target keeps its text, and a missing
    // one must not have been created.
    if (k.targetExists)
      EXPECT_EQ(root.readFile("/victim"), "precious\n");
    else
      EXPECT_FALSE(std::filesystem::exists(victim));
  }
}

TEST(ChassisTests, OnlyPlainFilesAreRead) {
  tarntest::SimChassis stored;
  const std::string path = sim::Chassis::descriptionPath();
  std::filesystem::remove(path);
  // Opening a FIFO for reading normally blocks until a writer comes, so a reader that did not
  // check the file's kind would hang this test instead of failing it.
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);  // would never answer a reader
  EXPECT_THROW(sim::Chassis::load(), sim::ChassisError);
  // The compact copy from the store still lies beside the description, and current must not answer
  // from it when the description itself is no plain file.
  EXPECT_THROW(sim::Chassis::current(), sim::ChassisError);
}

TEST(ChassisTests, CurrentFollowsTheStoredDescription) {
  tarntest::FakeClock clock;
  tarntest::SimChassis stored;
  sim::Chassis::modify([](sim::Chassis& c) {
    c.setBoardType("IO3", "SPCI");
    c.setSection("lockd", "{\"held\": [\"SB1\"]}");
    c.setPlatformType("Ormond Lynx");
  });
  // Read through the compact form beside the description: the same model.
  EXPECT_TRUE(std::filesystem::exists(sim::Chassis::compactPath()));
  EXPECT_EQ(sim::Chassis::current()->serialize(), sim::Chassis::load().serialize());
  // A description edited in place, behind the change counter: the compact form no longer
  // matches it, and the edit is what counts.
  sim::Chassis edited = sim::Chassis::load();
  edited.setPlatformType("Edited by hand");
  {
    // Written directly and not through modify, so no change is announced. The inner block closes
    // the stream, which gets the whole text into the file before anything reads it.
    std::ofstream out(sim::Chassis::descriptionPath(), std::ios::trunc);
    out << edited.serialize();
  }
  clock.advance(2000000000);  // past the readers' own recheck
  EXPECT_EQ(sim::Chassis::current()->platformType(), "Edited by hand");
  // A damaged compact form is passed over.
  stored.root().writeFile("/var/opt/VLMRTARN/sim/chassis.cache",
                          "chassis-cache 1 garbage\ncrc 1\n");
  // The first damaged copy lies there while modify runs, the second while current reads. The first
  // still has a crc line and the second has none, so both a bad seal and a missing one are met.
  sim::Chassis::modify([](sim::Chassis& c) { c.setPowered("SB0", false); });
  stored.root().writeFile("/var/opt/VLMRTARN/sim/chassis.cache", "garbage");
  clock.advance(2000000000);
  EXPECT_FALSE(sim::Chassis::current()->unit("SB0")->powered);
}

// The compact copy beside a stored description, and the description file's identity.
struct StoredCompact {
  std::string text;
  // Handed to fromCompact along with the text, so that a copy is taken only for the description it
  // was made from.
  struct stat description {};

  StoredCompact() {
    // These are EXPECT and not ASSERT because a fatal assertion returns from its function, which a
    // constructor does not allow.
    EXPECT_TRUE(sim::readWholeFile(sim::Chassis::compactPath(), text));
    EXPECT_EQ(::stat(sim::Chassis::descriptionPath().c_str(), &description), 0);
  }
  // The text with one piece replaced and sealed again, as a writer with a fault would leave it.
  std::string edited(const std::string& from, const std::string& to) const {
    // Cuts at the last "crc ", since the seal is the final line and the same letters might occur
    // earlier. The sum is then taken anew over everything before it, so the edited copy passes the
    // checksum and the fault has to be found by the decoding itself.
    std::string changed = text.substr(0, text.rfind("crc "));
    const size_t at = changed.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // Only the first match is replaced. A piece that is not found is reported above and leaves the
    // text unchanged, as replace would throw on npos.
    if (at != std::string::npos) changed.replace(at, from.size(), to);
    return changed + "crc " + std::to_string(sim::crc32(changed.data(), changed.size())) + "\n";
  }
};

TEST(ChassisTests, CompactCopyReadsAsTheDescription) {
  const char* const kDescriptions[] = {
      nullptr,  // the full chassis, with a few changes
      R"({"format": 1, "platformType": null, "units": {"CP": {}, "CS0": {"ready": false},
          "EX3": {"parts": []}, "SB3": {"boardType": "V3CPU", "parts": ["P1/E2", "P0/B1/D3"]},
          "IO3": {"boardType": "HPCI+", "powered": false, "parts": ["C3VX1", "C3V0"]}},
          "lockd": {"held": ["SB3"]}})",
  };
  for (const char* text : kDescriptions) {
    SCOPED_TRACE(text ? text : "full");
    sim::Chassis chassis = sim::Chassis::makeFull();
    if (text) {
      chassis = sim::Chassis::parse(text);
    } else {
      chassis.setPowered("SB4", false);
      chassis.setBoardType("IO5", "SPCI");
      chassis.removeUnit("IO17");
    }
    // Storing the chassis is what writes the compact copy, so this must stand before
    // StoredCompact, which reads both files when it is built.
    tarntest::SimChassis stored(chassis);
    const StoredCompact compact;
    sim::Chassis read;
    ASSERT_TRUE(sim::Chassis::fromCompact(compact.text, compact.description, read));
    EXPECT_EQ(read.serialize(), chassis.serialize());
    for (const std::string& name : sim::Chassis::positions()) {
      SCOPED_TRACE(name);
      ASSERT_EQ(read.isPresent(name), chassis.isPresent(name));
      // An absent position has no unit to look into; that both models agree on the absence has
      // just been asserted.
      if (!chassis.isPresent(name)) continue;
      EXPECT_EQ(read.unit(name)->parts, chassis.unit(name)->parts);
      EXPECT_EQ(read.seepromsAnswer(name), chassis.seepromsAnswer(name));
    }
    EXPECT_EQ(read.units().size(), chassis.units().size());
    // CP is left out because it has no number; these prefixes cover the other 74 positions.
    for (const char* prefix : {"CS", "SC", "SCPER", "EX", "SB", "IO", "FT", "PS"}) {
      for (int n = 0; n < sim::Chassis::positionCount(prefix); ++n) {
        const std::string name = prefix + std::to_string(n);
        // The sets of present numbers are checked on the model read from the copy and on the one
        // built by calls, as each must agree with isPresent.
        EXPECT_EQ(read.presentNumbers(prefix).test(n), chassis.isPresent(name)) << name;
        EXPECT_EQ(chassis.presentNumbers(prefix).test(n), chassis.isPresent(name)) << name;
      }
    }
    // A changed copy owns its units, and the one it was copied from stays as it was.
    sim::Chassis changed = read;
    changed.setPowered("CS0", false);
    EXPECT_TRUE(read.unit("CS0")->powered);
    EXPECT_FALSE(changed.unit("CS0")->powered);
  }
}

TEST(ChassisTests, CompactUnitLinesAreDecodedOneByOne) {
  tarntest::SimChassis stored;
  const StoredCompact compact;
  // Set up before the decoding so that the message about the bad unit is caught whenever it is
  // written, be it in fromCompact or at a later lookup.
  tarntest::LogCapture log;
  // A board type no slot takes: that unit alone reads as absent, and says so.
  sim::Chassis read;
  // XPCI is as long as HPCI, so the lines after it stay where the index says and only IO0's own
  // line is at fault.
  ASSERT_TRUE(sim::Chassis::fromCompact(
      compact.edited("unit IO0 1 1 HPCI *", "unit IO0 1 1 XPCI *"), compact.description, read));
  EXPECT_TRUE(read.centerplaneReachable());
  EXPECT_EQ(read.boardType("SB0"), "CPU");
  EXPECT_EQ(read.unit("IO0"), nullptr);
  // The unit must be missing from the whole collection too, not only when asked for by name.
  EXPECT_EQ(read.units().count("IO0"), 0u);
  EXPECT_TRUE(log.contains("unit IO0 does not decode"));
  // The tree of such a chassis has no board where the unit reads as absent, and no parts on an
  // expander that does.
  sim::Chassis brokenExpander;
  // Again one character for another, so the index still fits. Here the parts field is the broken
  // one, and the unit is an expander.
  ASSERT_TRUE(sim::Chassis::fromCompact(compact.edited("unit EX1 1 1 - *", "unit EX1 1 1 - Q"),
                                        compact.description, brokenExpander));
  // Each tree lacks just its own broken piece: io0 is missing for the first chassis and still
  // there for the second, while ex1's cdcdimm0 is the other way round. SB0 is in both, which shows
  // that the rest of the tree was built.
  for (const sim::Chassis* broken : {&read, &brokenExpander}) {
    sim::FruTree tree(*broken);
    std::vector<std::string> paths;
    for (int c : tree.containers()) paths.push_back(tree.path(c));
    const auto has = [&paths](const std::string& path) {
      return std::find(paths.begin(), paths.end(), path) != paths.end();
    };
    EXPECT_TRUE(has("/frutree/chassis/CP/ex0?Label=ex0/EXB/sb0?Label=sb0/CPU"));
    EXPECT_EQ(has("/frutree/chassis/CP/ex0?Label=ex0/EXB/io0?Label=io0/HPCI"), broken != &read);
    EXPECT_EQ(has("/frutree/chassis/CP/ex1?Label=ex1/EXB/cdcdimm0?Label=cdcdimm0/CDCDIMM"),
              broken != &brokenExpander);
  }
  // An index that does not lead to the units' lines is refused whole.
  const std::pair<const char*, const char*> kBadIndexes[] = {
      {"index CP:0 CS0:", "index CS0:0 CP:"},  // out of name order
      {" SB0:", " SB0:9"},                     // not where the line starts
      {" SB0:", " SB1:"},                      // another unit's name
      {" SB0:", " SB0:99999999"},              // past the end
  };
  // Except for the swapped names, each edit leaves the old offset's digits in place after the new
  // text. With " SB0:9" an offset of 120 would become 9120, for example. The seal is valid each
  // time, so the index check alone has to refuse the copy.
  for (const auto& [from, to] : kBadIndexes) {
    SCOPED_TRACE(to);
    EXPECT_FALSE(sim::Chassis::fromCompact(compact.edited(from, to), compact.description, read));
  }
}

TEST(BoardPartsTests, EveryBoardTypeCarriesItsSubFrus) {
  struct Case {
    const char* board;
    size_t parts;
    const char* first;
    const char* last;
  };
  // The sums follow the part names. A CPU board has 4 P with 2 B of 4 D each, which is 32, and 4 E
  // on each P, which is 16 more. MCPU has 2 P with 4 E each, so 8.
  constexpr Case kCases[] = {
      {"CPU", 32 + 16, "P0/B0/D0", "P3/E3"},
      {"V3CPU", 48, "P0/B0/D0", "P3/E3"},
      {"MCPU", 8, "P0/E0", "P1/E3"},
      {"HPCI", 3 + 2 + 1, "C3V0", "MEZZ0"},
      {"WPCI", 3 + 2 + 2 + 2, "C3V0", "WSBDIMM1"},
      {"HPCI+", 3 + 2 + 1, "C3V0", "MEZZX0"},
      {"EXB", 1, "CDCDIMM0", "CDCDIMM0"},
      {"SPCI", 0, "", ""},
      {"GPX", 0, "", ""},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.board);
    const auto parts = sim::defaultParts(k.board);
    ASSERT_EQ(parts.size(), k.parts);
    // An empty list has no front or back to read.
    if (k.parts == 0) continue;
    EXPECT_EQ(parts.front(), k.first);
    EXPECT_EQ(parts.back(), k.last);
    for (const auto& part : parts) EXPECT_TRUE(sim::isPartOf(k.board, part)) << part;
  }
  // Each step of the part name becomes a labelled location in lower case, and the container's name
  // closes the path.
  EXPECT_EQ(sim::partSteps("CPU", "P3/B1/D2"),
            (std::vector<std::string>{"p3?Label=p3", "b1?Label=b1", "d2?Label=d2", "DIMM"}));
  // The X moves from the location to the container: C3VX2 sits at c3v2, the location a C3V2 would
  // have. That is why a description with both kinds at one number is refused.
  EXPECT_EQ(sim::partSteps("HPCI+", "C3VX2"),
            (std::vector<std::string>{"c3v2?Label=c3v2", "C3VX"}));
  // Each name is off by one detail: a number past the last, a missing number, lower case or a
  // trailing slash. The check fails if either board type accepts it.
  for (const char* bad : {"P4/E0", "P0/B2/D0", "P0/E", "C3V3", "c3v0", "P0/E0/", "MEZZ1", ""})
    EXPECT_FALSE(sim::isPartOf("CPU", bad) || sim::isPartOf("HPCI", bad)) << bad;
  // Slot 0 takes the CPU kinds and slot 1 does not; 2 is no slot, so it takes nothing.
  EXPECT_TRUE(sim::isSlotBoardType(0, "V3CPU"));
  EXPECT_FALSE(sim::isSlotBoardType(1, "CPU"));
  EXPECT_FALSE(sim::isSlotBoardType(2, "CPU"));
}

TEST(FruTreeTests, ContainersKnowTheirImageAndUnit) {
  sim::FruTree tree(sim::Chassis::makeDefault());
  const int dimm = tree.find(
      "/frutree/chassis/CP/ex2?Label=ex2/EXB/sb2?Label=sb2/CPU/"
      "p1?Label=p1/b0?Label=b0/d3?Label=d3/DIMM");
  ASSERT_GE(dimm, 0);
  // The image name is the path after /frutree/chassis with the "?Label=" pieces dropped, the
  // slashes turned into underscores and ".img" added.
  EXPECT_EQ(sim::FruTree::imageName(tree.path(dimm)), "CP_ex2_EXB_sb2_CPU_p1_b0_d3_DIMM.img");
  // A part belongs to the unit that carries it, so the DIMM deep inside the board still answers
  // SB2.
  EXPECT_EQ(tree.node(dimm).unit, "SB2");
  EXPECT_EQ(tree.node(tree.find("/frutree/chassis/CP")).unit, "CP");
  EXPECT_EQ(tree.node(tree.find("/frutree/chassis/CP/ex2?Label=ex2")).kind, sim::FruTree::location);
  EXPECT_EQ(tree.find("/frutree/chassis/CP/ex9?Label=ex9/EXB"), -1);
  // Locations follow the positions' numbers, and only present units have one.
  sim::Chassis gaps = sim::Chassis::makeFull();
  // Boards are listed before their expander, because a board without its expander is not a valid
  // chassis.
  for (const char* gone : {"SB1", "IO1", "EX1", "SB11", "IO11", "EX11", "FT0", "FT7", "PS3"})
    gaps.removeUnit(gone);
  sim::FruTree sparse(gaps);
  std::string steps;
  for (int c : sparse.children(sparse.find("/frutree/chassis")))
    steps += sparse.node(c).name.substr(0, sparse.node(c).name.find('?')) + " ";
  // The gaps stay open: with FT0 gone the first is ft1, not a renumbered ft0.
  EXPECT_EQ(steps, "CP ft1 ft2 ft3 ft4 ft5 ft6 ps0 ps1 ps2 ps4 ps5 ");
  steps.clear();
  for (int c : sparse.children(sparse.find("/frutree/chassis/CP")))
    steps += sparse.node(c).name.substr(0, sparse.node(c).name.find('?')) + " ";
  // The order is by number and not by text, which would put ex10 before ex2.
  EXPECT_EQ(steps,
            "cs0 cs1 ex0 ex2 ex3 ex4 ex5 ex6 ex7 ex8 ex9 ex10 ex12 ex13 ex14 ex15 ex16 ex17 ");
  // Image names are unique across a full chassis.
  sim::FruTree full(sim::Chassis::makeFull());
  std::vector<std::string> images;
  for (int c : full.containers()) {
    // Looking up a container's own path must lead back to the same node, so no two containers
    // share a path.
    EXPECT_EQ(full.find(full.path(c)), c);
    images.push_back(sim::FruTree::imageName(full.path(c)));
  }
  // adjacent_find compares neighbours only, so equal names have to be brought together first.
  std::sort(images.begin(), images.end());
  EXPECT_EQ(std::adjacent_find(images.begin(), images.end()), images.end());
  // Without this, a tree that came out empty or nearly so would pass the uniqueness check.
  EXPECT_GT(images.size(), 1000u);
}

}  // namespace
