// The table file: the exact layout, round trips, rejection of damaged files with the table
// left alone, and the file operations' error handling and atomic replacement.

#include "RecordingTable.h"
#include "TableLines.h"
#include "table/FileError.h"
#include "tests/support/Permissions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ornel;
using ornel::test::RecordingTable;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(const TDataSet& data) {
    Bytes bytes;
    for (const TSlot& slot : data)
        bytes.insert(bytes.end(), slot.begin(), slot.end());
    return bytes;
}

TDataSet ToData(const Bytes& bytes) {
    TDataSet data(bytes.size() / 8);
    std::memcpy(data.data(), bytes.data(), data.size() * 8);
    return data;
}

bool Load(TQuorTable& t, const TDataSet& data) {
    return t.LoadFromData(data, static_cast<int>(data.size()) - 1);
}

void PutInt(TDataSet& data, std::size_t slot, int offset, std::int32_t value) {
    std::memcpy(data[slot].data() + offset, &value, 4);
}

// The table of the worked example: 2 points, 1 series, title "Ab", one cell with 5.0.
void FillExample(TQuorTable& t) {
    t.SetPointCount(2);
    t.SetSeriesCount(1);
    t.SetParamStart(1.0);
    t.SetParamStep(1.0);
    t.SetParamMode(gmLinear);
    t.SetX(1, 1.0);
    t.SetX(2, 2.0);
    t.Title = "Ab";
    t.XFormulaText = "x+1";
    t.AddValue(1, 1, 5.0);
}

// The worked example, written out byte by byte; ignored bytes are zeros.
const Bytes kExample = {
    0x4B, 0x56, 0x45, 0x4C, 0x00, 0x00, 0x00, 0x00, // magic
    0x13, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 19 slots
    0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, // 2 points, 1 series
    0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // title length
    0x41, 0x62, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // "Ab"
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F, // X[1] = 1
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, // X[2] = 2
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F, // P[1] = 1
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // XStep
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F, // ParamStep
    0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // modes
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // aggregate mode
    0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // formula text lengths
    0x78, 0x2B, 0x31, 0x00, 0x00, 0x00, 0x00, 0x00, // "x+1"
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // empty parameter formula
    0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // cell (1, 1): K = 2
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0x40, // aggregate 5
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0x40, // value 5
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // cell (2, 1): K = 0
};

void ExpectSameContent(const TQuorTable& a, const TQuorTable& b) {
    EXPECT_EQ(a.PointCount, b.PointCount);
    EXPECT_EQ(a.SeriesCount, b.SeriesCount);
    EXPECT_EQ(a.Title, b.Title);
    EXPECT_EQ(a.XStep, b.XStep);
    EXPECT_EQ(a.ParamStep, b.ParamStep);
    EXPECT_EQ(a.XMode, b.XMode);
    EXPECT_EQ(a.ParamMode, b.ParamMode);
    EXPECT_EQ(a.AggregateMode, b.AggregateMode);
    EXPECT_EQ(a.XFormulaText, b.XFormulaText);
    EXPECT_EQ(a.ParamFormulaText, b.ParamFormulaText);
    EXPECT_EQ(test::TableLines(a), test::TableLines(b));
}

} // namespace

TEST(TableFile, WorkedExampleByteForByte) {
    TQuorTable t;
    FillExample(t);
    EXPECT_EQ(ToBytes(t.SaveToData()), kExample);

    RecordingTable loaded;
    ASSERT_TRUE(Load(loaded, ToData(kExample)));
    ExpectSameContent(loaded, t);
    // Sizes, headers and cells come as one announcement, however large the file.
    EXPECT_EQ(loaded.Log, (std::vector<std::string>{"all"}));
}

TEST(TableFile, LoadTakesStoredValuesWithoutRegenerating) {
    TQuorTable source;
    FillExample(source);
    source.SetXMode(gmLinear); // X becomes 0, 0
    source.SetX(1, 3.0);
    source.SetX(2, 9.0);
    source.XMode = gmRecurrence;
    source.XStep = 0.5;
    source.AggregateMode = amRms;
    source.ParamFormulaText = "p";
    const TDataSet file = source.SaveToData();

    // The target is bigger, generates its X linearly and has its own starts and formula.
    RecordingTable target;
    target.SetPointCount(6);
    target.SetSeriesCount(3);
    target.XStart = 40.0;
    target.ParamStart = 50.0;
    target.SetXMode(gmLinear);
    target.SetXFormula("x+1");
    target.AddValue(5, 3, 1.0);
    target.Log.clear();
    ASSERT_TRUE(Load(target, file));
    // The series shrink before the points here, yet the announcement is that of any load.
    EXPECT_EQ(target.Log, (std::vector<std::string>{"all"}));
    ExpectSameContent(target, source);
    EXPECT_EQ(target.GetX(1), 3.0);
    EXPECT_EQ(target.GetX(2), 9.0);
    EXPECT_EQ(target.XStart, 40.0);
    // Generated parameters go on from the file's first one, not from the target's start.
    ASSERT_NE(target.ParamMode, gmManual);
    EXPECT_EQ(target.ParamStart, source.GetParam(1));
    EXPECT_EQ(target.XFormula.Count, 3); // the compiled formula is kept
    EXPECT_EQ(target.SaveToData(), file);
}

TEST(TableFile, RoundTripsTextsAndCells) {
    struct Case {
        std::string title;
        std::size_t titleChunks;
    };
    const Case cases[] = {
        {"", 1},
        {"12345678", 2},
        {"123456789", 2},
        // Windows-1251 "Таблица значений", and bytes a C string would lose or sign-extend.
        {"\xD2\xE0\xE1\xEB\xE8\xF6\xE0 \xE7\xED\xE0\xF7\xE5\xED\xE8\xE9", 3},
        {std::string("a\0b\xFF", 4), 1},
    };
    for (const Case& c : cases) {
        TQuorTable t;
        t.SetPointCount(3);
        t.SetSeriesCount(2);
        t.Title = c.title;
        t.XFormulaText = c.title;
        t.ParamFormulaText = "n*2";
        t.SetX(3, -0.0);
        t.ParamStep = 1e300; // the parameters 0 and 1e300, then kept as they are
        t.SetParamMode(gmLinear);
        t.ParamMode = gmManual;
        t.AggregateMode = amMean;
        for (double v : {1.0, 2.0, 4.5})
            t.AddValue(2, 2, v);
        t.SetLine(3, 1, {7.0}); // a lone aggregate survives as it stands

        const TDataSet data = t.SaveToData();
        const std::size_t chunks = c.titleChunks;
        // 4 + title + 3 X + 2 P + 5 + formula texts + 6 cells (K slots) + 5 doubles.
        ASSERT_EQ(data.size(), 4 + chunks + 3 + 2 + 5 + chunks + 1 + 6 + 5) << c.title;
        const std::size_t firstCell = 4 + chunks + 5 + 5 + chunks + 1;
        // Cell (2, 2) is the fifth cell: series 2, point 2.
        const std::size_t cell22 = firstCell + 3 + 1 + 1;
        EXPECT_EQ(data[cell22][0], 4);
        double stored[4];
        std::memcpy(stored, data.data() + cell22 + 1, sizeof stored);
        EXPECT_EQ(TDataLine(stored, stored + 4), (TDataLine{7.5 / 3, 1.0, 2.0, 4.5}));

        RecordingTable back;
        ASSERT_TRUE(Load(back, data)) << c.title;
        ExpectSameContent(back, t);
        EXPECT_TRUE(std::signbit(back.GetX(3)));
    }
}

TEST(TableFile, StoredCountBelowOneKeepsTheTablesCount) {
    TQuorTable source;
    FillExample(source);
    TDataSet file = source.SaveToData();
    PutInt(file, 2, 0, 0);  // no point count
    PutInt(file, 2, 4, -4); // no series count

    TQuorTable same; // already 2 x 1: the rest of the file reads against that
    same.SetPointCount(2);
    same.SetSeriesCount(1);
    ASSERT_TRUE(Load(same, file));
    ExpectSameContent(same, source);

    TQuorTable wider; // 3 points: the file is too short for them
    wider.SetPointCount(3);
    wider.SetSeriesCount(1);
    const TDataSet before = wider.SaveToData();
    EXPECT_FALSE(Load(wider, file));
    EXPECT_EQ(wider.SaveToData(), before);
}

namespace {

// A 3 x 2 file with every part filled, and a target table of another shape with content.
TDataSet SampleFile() {
    TQuorTable t;
    t.SetPointCount(3);
    t.SetSeriesCount(2);
    t.Title = "sample title";
    t.XFormulaText = "x+1";
    t.ParamFormulaText = "x";
    t.AddValue(1, 1, 1.0);
    t.AddValue(3, 2, 2.0);
    t.AddValue(3, 2, 3.0);
    return t.SaveToData();
}

struct Damage {
    const char* name;
    void (*apply)(TDataSet&);
};

// Slot positions in SampleFile: title 12 chars takes 2 chunks (slots 4, 5), X 6..8, P 9..10,
// steps 11..12, modes 13, aggregate 14, text lengths 15, texts 16 and 17, cells from 18.
constexpr std::size_t kLengthsSlot = 15;
constexpr std::size_t kFirstCell = 18;

void SetStated(TDataSet& d) {
    PutInt(d, 1, 0, static_cast<std::int32_t>(d.size()));
}

const Damage kDamages[] = {
    {"wrong magic", [](TDataSet& d) { d[0][3] = 'X'; }},
    {"one extra record", [](TDataSet& d) { d.push_back(TSlot{}); }},
    {"extra record counted in slot 1",
     [](TDataSet& d) {
         d.push_back(TSlot{});
         SetStated(d);
     }},
    {"truncated by one slot", [](TDataSet& d) { d.pop_back(); }},
    {"truncated and recounted",
     [](TDataSet& d) {
         d.pop_back();
         SetStated(d);
     }},
    {"cut after the header", [](TDataSet& d) { d.resize(4); }},
    {"cut after the header and recounted",
     [](TDataSet& d) {
         d.resize(4);
         SetStated(d);
     }},
    {"magic only", [](TDataSet& d) { d.resize(1); }},
    {"empty", [](TDataSet& d) { d.clear(); }},
    {"stated count too large", [](TDataSet& d) { PutInt(d, 1, 0, 1 << 30); }},
    {"stated count negative", [](TDataSet& d) { PutInt(d, 1, 0, -1); }},
    {"title length huge", [](TDataSet& d) { PutInt(d, 3, 0, INT32_MAX); }},
    {"title length negative", [](TDataSet& d) { PutInt(d, 3, 0, -8); }},
    {"title length one chunk too long", [](TDataSet& d) { PutInt(d, 3, 0, 16); }},
    {"point count huge", [](TDataSet& d) { PutInt(d, 2, 0, INT32_MAX); }},
    {"series count huge", [](TDataSet& d) { PutInt(d, 2, 4, INT32_MAX); }},
    {"both counts huge",
     [](TDataSet& d) {
         PutInt(d, 2, 0, INT32_MAX);
         PutInt(d, 2, 4, INT32_MAX);
     }},
    // Below 1 the target's own counts (4 x 3) apply, which this file cannot hold.
    {"point count negative", [](TDataSet& d) { PutInt(d, 2, 0, INT32_MIN); }},
    {"series count zero", [](TDataSet& d) { PutInt(d, 2, 4, 0); }},
    {"formula text length huge", [](TDataSet& d) { PutInt(d, kLengthsSlot, 0, INT32_MAX); }},
    {"parameter text length negative", [](TDataSet& d) { PutInt(d, kLengthsSlot, 4, -1); }},
    {"cell size huge", [](TDataSet& d) { PutInt(d, kFirstCell, 0, INT32_MAX); }},
    {"cell size negative", [](TDataSet& d) { PutInt(d, kFirstCell, 0, -2); }},
    {"last cell size past the end", [](TDataSet& d) { PutInt(d, d.size() - 4, 0, 4); }},
    {"cell size one short", [](TDataSet& d) { PutInt(d, kFirstCell, 0, 1); }},
};

} // namespace

TEST(TableFileRejects, DamagedFilesLeaveTheTableAlone) {
    const TDataSet good = SampleFile();
    {
        TQuorTable probe;
        ASSERT_TRUE(Load(probe, good));
        ASSERT_EQ(probe.Title, "sample title");
        ASSERT_EQ(probe.GetLine(3, 2), (TDataLine{5.0, 2.0, 3.0}));
    }
    RecordingTable target;
    target.SetPointCount(4);
    target.SetSeriesCount(3);
    target.Title = "keep me";
    target.AddValue(2, 3, 8.0);
    target.Log.clear();
    const TDataSet before = target.SaveToData();

    for (const Damage& damage : kDamages) {
        TDataSet file = good;
        damage.apply(file);
        EXPECT_FALSE(Load(target, file)) << damage.name;
        EXPECT_EQ(target.SaveToData(), before) << damage.name;
        EXPECT_TRUE(target.Log.empty()) << damage.name;
    }
    // The slot count handed in must match the buffer, whatever the buffer holds.
    EXPECT_FALSE(target.LoadFromData(good, static_cast<int>(good.size())));
    EXPECT_FALSE(target.LoadFromData(good, -1));
    EXPECT_FALSE(target.LoadFromData(good, static_cast<int>(good.size()) - 2));
    EXPECT_EQ(target.SaveToData(), before);
    EXPECT_TRUE(target.Log.empty());
}

TEST(TableFileRejects, CountsTheFileCannotHoldAllocateNothing) {
    // 70000 x 70000 cells with room for all X and P values but not for the cells: the check
    // must not multiply in 32 bits or build the table before it knows.
    const std::int32_t n = 70000;
    TDataSet file(4 + 1 + 2 * n + 5 + 1 + 1);
    std::memcpy(file[0].data(), "KVEL", 4);
    SetStated(file);
    PutInt(file, 2, 0, n);
    PutInt(file, 2, 4, n);
    TQuorTable target;
    target.SetPointCount(1);
    target.SetSeriesCount(1);
    EXPECT_FALSE(Load(target, file));
    EXPECT_EQ(target.PointCount, 1);
}

TEST(TableFileRejects, RandomBytes) {
    std::mt19937 random(20261213);
    RecordingTable target;
    FillExample(target);
    target.Log.clear();
    const TDataSet before = target.SaveToData();
    for (int round = 0; round < 2000; ++round) {
        TDataSet file(random() % 40);
        for (TSlot& slot : file)
            for (auto& byte : slot)
                byte = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : 0);
        // Half of them pass the header checks and must be refused by the layout.
        if (round % 2 == 0 && file.size() >= 2) {
            std::memcpy(file[0].data(), "KVEL", 4);
            SetStated(file);
        }
        ASSERT_FALSE(Load(target, file)) << round;
    }
    EXPECT_EQ(target.SaveToData(), before);
    EXPECT_TRUE(target.Log.empty());
}

namespace {

class TableFileOnDisk : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "ornel-table-XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        dir = name;
    }
    void TearDown() override {
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    static Bytes ReadAll(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void WriteAll(const fs::path& p, const Bytes& bytes) {
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    static mode_t Mode(const fs::path& p) {
        struct stat info {};
        EXPECT_EQ(::stat(p.c_str(), &info), 0);
        return info.st_mode & 07777;
    }
    std::size_t Entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
    }
};

} // namespace

TEST_F(TableFileOnDisk, SaveAndLoadRoundTrip) {
    TQuorTable t;
    FillExample(t);
    const fs::path file = dir / "example.quor";
    t.SaveToFile(file.string());
    EXPECT_EQ(ReadAll(file), kExample);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(Mode(file), 0666 & ~mask);

    RecordingTable back;
    back.SetPointCount(5);
    EXPECT_TRUE(back.LoadFromFile(file.string()));
    ExpectSameContent(back, t);

    // Saving over an existing file keeps its permissions and leaves nothing else behind.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    t.AddValue(2, 1, 3.0);
    t.SaveToFile(file.string());
    EXPECT_EQ(Mode(file), 0640u);
    EXPECT_EQ(ReadAll(file), ToBytes(t.SaveToData()));
    EXPECT_EQ(Entries(), 1u);

    // Through a symbolic link the file it points to is replaced, the link stays.
    const fs::path link = dir / "link.quor";
    fs::create_symlink(file, link);
    t.Title = "via link";
    t.SaveToFile(link.string());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadAll(file), ToBytes(t.SaveToData()));
}

TEST_F(TableFileOnDisk, LoadRejectsDamagedFilesAndReportsErrors) {
    RecordingTable t;
    FillExample(t);
    t.Log.clear();
    const TDataSet before = t.SaveToData();

    const fs::path missing = dir / "missing.quor";
    try {
        t.LoadFromFile(missing.string());
        ADD_FAILURE() << "no error for a missing file";
    } catch (const TFileError& e) {
        EXPECT_EQ(e.FileName, missing.string());
        EXPECT_EQ(e.Description, std::strerror(ENOENT));
        EXPECT_NE(std::string(e.what()).find("missing.quor"), std::string::npos);
    }

    Bytes odd = kExample;
    odd.push_back(0);
    const fs::path oddFile = dir / "odd.quor";
    WriteAll(oddFile, odd);
    try {
        t.LoadFromFile(oddFile.string());
        ADD_FAILURE() << "no error for a length that is not a multiple of 8";
    } catch (const TFileError& e) {
        EXPECT_EQ(e.FileName, oddFile.string());
        EXPECT_NE(e.Description.find("truncated"), std::string::npos);
    }

    EXPECT_THROW(t.LoadFromFile(dir.string()), TFileError); // a directory cannot be read

    Bytes extra = kExample;
    extra.resize(extra.size() + 8);
    const fs::path extraFile = dir / "extra.quor";
    WriteAll(extraFile, extra);
    EXPECT_FALSE(t.LoadFromFile(extraFile.string()));
    const fs::path emptyFile = dir / "empty.quor";
    WriteAll(emptyFile, {});
    EXPECT_FALSE(t.LoadFromFile(emptyFile.string()));

    EXPECT_EQ(t.SaveToData(), before);
    EXPECT_TRUE(t.Log.empty());
}

TEST_F(TableFileOnDisk, FailedSaveKeepsTheOldFile) {
    TQuorTable old;
    FillExample(old);
    const fs::path file = dir / "table.quor";
    old.SaveToFile(file.string());
    ASSERT_EQ(::chmod(file.c_str(), 0604), 0);
    const Bytes oldBytes = ReadAll(file);

    TQuorTable big;
    big.SetPointCount(2000);
    big.SetSeriesCount(3);

    // A write that runs out of room half way (the file size limit stands in for a full disk).
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    struct rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const struct rlimit small = {4096, limit.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    try {
        big.SaveToFile(file.string());
        ADD_FAILURE() << "the save got past the file size limit";
    } catch (const TFileError& e) {
        EXPECT_EQ(e.FileName, file.string());
        EXPECT_EQ(e.Description, std::strerror(EFBIG));
    }
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(ReadAll(file), oldBytes);
    EXPECT_EQ(Mode(file), 0604u);
    EXPECT_EQ(Entries(), 1u) << "the temporary file was left behind";

    // A folder that does not exist.
    const fs::path nowhere = dir / "no such folder" / "t.quor";
    try {
        old.SaveToFile(nowhere.string());
        ADD_FAILURE() << "no error for a missing folder";
    } catch (const TFileError& e) {
        EXPECT_EQ(e.FileName, nowhere.string());
        EXPECT_EQ(e.Description, std::strerror(ENOENT));
    }
}

TEST_F(TableFileOnDisk, SaveOverReadOnlyFileFails) {
    TQuorTable old;
    FillExample(old);
    const fs::path file = dir / "table.quor";
    old.SaveToFile(file.string());
    const Bytes oldBytes = ReadAll(file);
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    const ornel::test::TPermissionsBind bind;
    if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0)
        GTEST_SKIP() << "permissions do not bind this process";
    old.Title = "changed";
    try {
        old.SaveToFile(file.string());
        ADD_FAILURE() << "a read-only file was replaced";
    } catch (const TFileError& e) {
        EXPECT_EQ(e.FileName, file.string());
        EXPECT_EQ(e.Description, std::strerror(EACCES));
    }
    EXPECT_EQ(ReadAll(file), oldBytes);
    EXPECT_EQ(Entries(), 1u);
}

// Where no temporary file can be made beside it, a file the user may write is written in
// place; a new file cannot be made there at all.
TEST_F(TableFileOnDisk, SaveIntoReadOnlyFolderWritesInPlace) {
    TQuorTable t;
    FillExample(t);
    const fs::path file = dir / "table.quor";
    t.SaveToFile(file.string());
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
    const ornel::test::TPermissionsBind bind;
    if (::faccessat(AT_FDCWD, dir.c_str(), W_OK, AT_EACCESS) == 0)
        GTEST_SKIP() << "permissions do not bind this process";

    t.Title = "a longer title than before";
    t.SetPointCount(40);
    t.SaveToFile(file.string());
    EXPECT_EQ(ReadAll(file), ToBytes(t.SaveToData()));
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(Mode(file), 0640u);
    // A shorter content leaves nothing of the longer one.
    TQuorTable small;
    FillExample(small);
    small.SaveToFile(file.string());
    EXPECT_EQ(ReadAll(file), kExample);
    EXPECT_EQ(Entries(), 1u);

    const fs::path fresh = dir / "new.quor";
    try {
        t.SaveToFile(fresh.string());
        ADD_FAILURE() << "no error for a new file in a read-only folder";
    } catch (const TFileError& e) {
        EXPECT_EQ(e.FileName, fresh.string());
        EXPECT_EQ(e.Description, std::strerror(EACCES));
    }
    EXPECT_EQ(Entries(), 1u);
}
