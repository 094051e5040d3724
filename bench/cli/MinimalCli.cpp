// The least a program must do for what the benchmarked ornel-cli commands do with a table of
// x and one series: read the numbers with from_chars in fixed-size chunks, solve the same
// normal equations, write the same bytes with to_chars, replace files the same safe way.
// It knows only the files the benchmark makes (one series, plain numbers, no header).
//
//   ornel-cli-minimal fit FILE          the output of: ornel-cli fit FILE 1 x "x pwr 2" "x pwr 3"
//   ornel-cli-minimal show FILE         the output of: ornel-cli show FILE (text file)
//   ornel-cli-minimal convert IN OUT    text file -> table file (OUT ends in .quor), or back

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Prints the message after the program name on stderr and ends the process with status 1, so
// callers can treat it as not returning; main's usage error returns 2 instead.
[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "ornel-cli-minimal: %s\n", what.c_str());
    std::exit(1);
}

// ReadCsv pushes to X and Y together from the same line, so X[i] and Y[i] always belong together
// and the two vectors have equal size.
struct TPoints {
    std::vector<double> X;
    std::vector<double> Y;
};

// Lines "x,y", read through a 1 MiB buffer.
TPoints ReadCsv(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Die(std::string(path) + ": cannot open");
    TPoints points;
    std::vector<char> buffer(std::size_t{1} << 20);
    // kept counts the bytes of an unfinished line carried over from the previous read to the start
    // of the buffer; each read appends after them.
    std::size_t kept = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data() + kept, buffer.size() - kept);
        if (n < 0)
            Die(std::string(path) + ": cannot read");
        const std::size_t end = kept + static_cast<std::size_t>(n);
        const char* p = buffer.data();
        const char* const stop = p + end;
        for (;;) {
            const auto* eol = static_cast<const char*>(std::memchr(p, '\n', stop - p));
            // Before end of file, a tail without a newline is an unfinished line and waits for the
            // next read; only when read returns 0 is a last line without newline taken up to stop.
            if (!eol && n > 0)
                break;
            if (!eol)
                eol = stop;
            // Empty lines are skipped; from_chars accepts no leading space or '+', and nothing
            // after y is checked, so "1.5,2\r" gives x 1.5 and y 2.
            if (eol > p) {
                double x = 0, y = 0;
                auto r = std::from_chars(p, eol, x);
                // The first number must end exactly at a comma, or the line is refused.
                if (r.ec != std::errc() || r.ptr == eol || *r.ptr != ',')
                    Die(std::string(path) + ": not a line x,y");
                r = std::from_chars(r.ptr + 1, eol, y);
                if (r.ec != std::errc())
                    Die(std::string(path) + ": not a line x,y");
                points.X.push_back(x);
                points.Y.push_back(y);
            }
            p = eol + 1;
            // When the last line ran up to stop, p is past the data and the scan ends; otherwise
            // it continues after the newline.
            if (eol == stop)
                break;
        }
        // The outer loop ends only at end of file, after the final unterminated line was parsed
        // above.
        if (n == 0)
            break;
        // Moves the unfinished tail to the front so the next read completes it; e.g. with end 10
        // and the last newline at 6, p is 7 and 3 bytes are kept.
        kept = static_cast<std::size_t>(stop - p);
        std::memmove(buffer.data(), p, kept);
    }
    ::close(fd);
    return points;
}

// Output through a 64 KiB buffer to a descriptor.
class TOut {
public:
    // Output stays buffered until Flush; the class has no destructor, so bytes not flushed are
    // never written and every caller ends with Flush.
    explicit TOut(int fd) : fd_(fd) {}
    void Put(std::string_view s) {
        // Flushes when s does not fit in the space left; s is then copied in one piece, so it must
        // not exceed the 64 KiB buffer.
        if (s.size() > sizeof buffer_ - used_)
            Flush();
        std::memcpy(buffer_ + used_, s.data(), s.size());
        used_ += s.size();
    }
    void Put(char c) {
        if (used_ == sizeof buffer_)
            Flush();
        buffer_[used_++] = c;
    }
    void Number(double v) {
        // 32 free bytes hold the shortest round-trip form to_chars writes for a double or a long
        // long; used_ moves to the end pointer it returns.
        if (sizeof buffer_ - used_ < 32)
            Flush();
        used_ = static_cast<std::size_t>(
            std::to_chars(buffer_ + used_, buffer_ + sizeof buffer_, v).ptr - buffer_);
    }
    void Integer(long long v) {
        if (sizeof buffer_ - used_ < 32)
            Flush();
        used_ = static_cast<std::size_t>(
            std::to_chars(buffer_ + used_, buffer_ + sizeof buffer_, v).ptr - buffer_);
    }
    // Copies bytes in host layout for the binary table file, with the same size rule as Put.
    void Raw(const void* data, std::size_t size) {
        if (size > sizeof buffer_ - used_)
            Flush();
        std::memcpy(buffer_ + used_, data, size);
        used_ += size;
    }
    void Flush() {
        const char* p = buffer_;
        // write may take only part of the bytes, so the loop resumes at p until all are out; a
        // result of 0 or an error, an interrupted call included, ends the program.
        while (used_ > 0) {
            const ssize_t n = ::write(fd_, p, used_);
            if (n <= 0)
                Die("cannot write");
            p += n;
            used_ -= static_cast<std::size_t>(n);
        }
    }

private:
    int fd_;
    char buffer_[1 << 16];
    std::size_t used_ = 0;
};

// Written beside the target, synced and renamed into place, as ornel-cli does.
struct TReplace {
    // Temp is the target name plus six X's that mkostemp replaces, so it lies in the target's
    // directory and the final rename replaces the target in one step.
    explicit TReplace(const char* path) : Target(path), Temp(Target + ".XXXXXX") {
        Fd = ::mkostemp(Temp.data(), O_CLOEXEC);
        if (Fd < 0)
            Die(Target + ": cannot write");
    }
    void Commit() {
        // Order matters: the data reach the disk before close, and rename comes last, so the
        // target holds either the old or the complete new content; || stops at the first failure,
        // which ends the program.
        if (::fsync(Fd) != 0 || ::close(Fd) != 0 || ::rename(Temp.c_str(), Target.c_str()) != 0)
            Die(Target + ": cannot write");
    }
    std::string Target;
    std::string Temp;
    // Descriptor of the temporary file, written through TOut by the caller before Commit.
    int Fd;
};

std::string Stem(const char* path) {
    std::string name = path;
    // Drops everything up to the last '/'; with no '/', npos + 1 wraps to 0 and nothing is erased.
    name.erase(0, name.find_last_of('/') + 1);
    const std::size_t dot = name.find_last_of('.');
    // dot > 0 keeps a name that only starts with a dot whole: "/data/run.v2.csv" gives "run.v2",
    // ".hidden" stays ".hidden".
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

// The fit of 1, x, x^2, x^3: the normal equations, a Cholesky factor, the residuals.
int Fit(const char* path) {
    const TPoints t = ReadCsv(path);
    constexpr int p = 4;
    double a[p][p] = {};
    double b[p] = {};
    const std::size_t n = t.X.size();
    // Accumulates A = Σ f fᵀ and b = Σ f y with f = (1, x, x², x³); only the lower triangle c ≤ r
    // is filled, which is all the factorization reads.
    for (std::size_t i = 0; i < n; ++i) {
        const double x = t.X[i];
        const double f[p] = {1.0, x, x * x, x * x * x};
        for (int r = 0; r < p; ++r) {
            for (int c = 0; c <= r; ++c)
                a[r][c] += f[r] * f[c];
            b[r] += f[r] * t.Y[i];
        }
    }
    double l[p][p] = {};
    // Cholesky A = L Lᵀ row by row: an off-diagonal entry subtracts the products of earlier
    // columns and divides by column c's diagonal; a diagonal entry takes the square root of what
    // remains.
    for (int r = 0; r < p; ++r)
        for (int c = 0; c <= r; ++c) {
            double s = a[r][c];
            for (int k = 0; k < c; ++k)
                s -= l[r][k] * l[c][k];
            l[r][c] = r == c ? std::sqrt(s) : s / l[c][c];
        }
    // Solves A out = rhs with the factor: forward substitution L z = rhs, then back substitution
    // Lᵀ out = z, reading Lᵀ as l[k][r].
    auto solve = [&](const double* rhs, double* out) {
        double z[p];
        for (int r = 0; r < p; ++r) {
            double s = rhs[r];
            for (int k = 0; k < r; ++k)
                s -= l[r][k] * z[k];
            z[r] = s / l[r][r];
        }
        for (int r = p - 1; r >= 0; --r) {
            double s = z[r];
            for (int k = r + 1; k < p; ++k)
                s -= l[k][r] * out[k];
            out[r] = s / l[r][r];
        }
    };
    double coef[p];
    solve(b, coef);
    double rss = 0, sumY = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = t.X[i];
        // Horner form of c0 + c1 x + c2 x² + c3 x³.
        const double r = t.Y[i] - (coef[0] + x * (coef[1] + x * (coef[2] + x * coef[3])));
        rss += r * r;
        sumY += t.Y[i];
    }
    const double mean = sumY / static_cast<double>(n);
    double tss = 0;
    for (const double y : t.Y)
        tss += (y - mean) * (y - mean);
    // n − 4 degrees of freedom, one taken by each coefficient.
    const double s = std::sqrt(rss / static_cast<double>(n - p));

    TOut out(1);
    for (int k = 0; k < p; ++k) {
        out.Put("c");
        out.Integer(k);
        out.Put(" = ");
        out.Number(coef[k]);
        out.Put('\n');
    }
    out.Put("error = ");
    out.Number(std::sqrt(rss));
    out.Put("\npoints = ");
    out.Integer(static_cast<long long>(n));
    out.Put('\n');
    for (int k = 0; k < p; ++k) {
        // Solving A column = e_k gives column k of A⁻¹; its diagonal entry times s² is the
        // variance of coefficient k, so se_k = s·√(A⁻¹)_kk.
        double unit[p] = {}, column[p];
        unit[k] = 1.0;
        solve(unit, column);
        out.Put("se");
        out.Integer(k);
        out.Put(" = ");
        out.Number(s * std::sqrt(column[k]));
        out.Put('\n');
    }
    out.Put("residual std = ");
    out.Number(s);
    out.Put("\nR^2 = ");
    out.Number(1.0 - rss / tss);
    out.Put('\n');
    out.Flush();
    return 0;
}

int Show(const char* path) {
    const TPoints t = ReadCsv(path);
    TOut out(1);
    // Only the title and the point count depend on the input; the modes and steps are the fixed
    // values that ToTableFile also writes.
    out.Put("title: \"" + Stem(path) + "\"\npoints: ");
    out.Integer(static_cast<long long>(t.X.size()));
    out.Put("\nseries: 1\nx mode: 0 (manual)\nparameter mode: 1 (linear)\naggregate mode: 0 "
            "(sum)\nx step: 0\nparameter step: 1\nx formula: \"\"\nparameter formula: \"\"\nx:");
    for (const double x : t.X) {
        out.Put(' ');
        out.Number(x);
    }
    out.Put("\nparameters: 1\ncells (point series: aggregate, then the measured values):\n");
    for (std::size_t i = 0; i < t.Y.size(); ++i) {
        // One line per point, numbered from 1 in series 1; y stands both as the aggregate and as
        // the single measured value.
        out.Integer(static_cast<long long>(i + 1));
        out.Put(" 1: ");
        out.Number(t.Y[i]);
        out.Put(' ');
        out.Number(t.Y[i]);
        out.Put('\n');
    }
    out.Flush();
    return 0;
}

// Every item of the table file fills one 8-byte slot: two 32-bit integers, the second 0 by
// default, or one double, in the host's byte order.
void Slot(TOut& out, std::int32_t low, std::int32_t high = 0) {
    const std::int32_t v[2] = {low, high};
    out.Raw(v, 8);
}

void Slot(TOut& out, double value) {
    out.Raw(&value, 8);
}

// The table file of the text's table: header, texts, axes, modes, then the cells.
void ToTableFile(const char* in, const char* outPath) {
    const TPoints t = ReadCsv(in);
    const std::string title = Stem(in);
    const auto n = static_cast<std::int32_t>(t.X.size());
    // Title chunks hold the text plus at least one zero byte: 3 characters take 1 slot, 8 take 2.
    const auto titleSlots = static_cast<std::int32_t>(title.size() / 8 + 1);
    // Slot count of the whole file, magic and this count included; for n = 2 and title "run": 4 +
    // 1 + 2 + 1 + 5 + 1 + 1 + 6 = 21 slots, 168 bytes.
    const std::int32_t total = 4 + titleSlots + n + 1 + 5 + 1 + 1 + 3 * n;
    TReplace file(outPath);
    TOut out(file.Fd);
    out.Raw("KVEL\0\0\0\0", 8);
    Slot(out, total);
    // Point count in the low half, series count 1 in the high half.
    Slot(out, n, 1);
    Slot(out, static_cast<std::int32_t>(title.size()));
    std::vector<char> chunks(static_cast<std::size_t>(titleSlots) * 8, '\0');
    std::memcpy(chunks.data(), title.data(), title.size());
    out.Raw(chunks.data(), chunks.size());
    for (const double x : t.X)
        Slot(out, x);
    Slot(out, 1.0);    // the series parameter
    Slot(out, 0.0);    // x step
    Slot(out, 1.0);    // parameter step
    Slot(out, 1 << 8); // x manual, parameters linear
    Slot(out, 0);      // aggregate: sum
    // Lengths of the x and parameter formulas in the two halves; each empty text still takes one
    // zero slot, by the title's rule.
    Slot(out, 0, 0);   // formula text lengths
    Slot(out, 0);      // their empty chunks
    Slot(out, 0);
    for (const double y : t.Y) {
        // Each cell is the count of values that follow, then the aggregate and the one measured
        // value, both y.
        Slot(out, 2);
        Slot(out, y);
        Slot(out, y);
    }
    out.Flush();
    // Commit comes after Flush, so the renamed file holds every slot.
    file.Commit();
}

// The text of a one-series table file without several values in a cell.
void ToText(const char* in, const char* outPath) {
    const int fd = ::open(in, O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        Die(std::string(in) + ": cannot open");
    std::vector<char> bytes(static_cast<std::size_t>(info.st_size));
    if (::read(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        Die(std::string(in) + ": cannot read");
    ::close(fd);
    // i32 reads the low (half 0) or high (half 1) 32-bit integer of a slot, f64 a slot's double.
    auto i32 = [&](std::size_t slot, int half = 0) {
        std::int32_t v;
        std::memcpy(&v, bytes.data() + slot * 8 + half * 4, 4);
        return v;
    };
    auto f64 = [&](std::size_t slot) {
        double v;
        std::memcpy(&v, bytes.data() + slot * 8, 8);
        return v;
    };
    const std::size_t n = static_cast<std::size_t>(i32(2));
    // First x slot: the four header slots, then the title chunks counted as ToTableFile writes
    // them.
    const std::size_t xs = 4 + static_cast<std::size_t>(i32(3)) / 8 + 1;
    // Slot of the formula lengths, after the n x values, the series parameter and the four slots
    // of steps and modes.
    const std::size_t texts = xs + n + 1 + 4;
    // The cells follow the lengths slot and the chunks of both formulas.
    const std::size_t cells = texts + 1 + static_cast<std::size_t>(i32(texts)) / 8 + 1 +
                              static_cast<std::size_t>(i32(texts, 1)) / 8 + 1;
    TReplace file(outPath);
    TOut out(file.Fd);
    out.Put("# x,Y");
    // The header names the series by its parameter: a parameter of 1 gives "# x,Y1".
    out.Number(f64(xs + n));
    out.Put('\n');
    for (std::size_t i = 0, cell = cells; i < n; ++i) {
        out.Number(f64(xs + i));
        out.Put(',');
        const std::int32_t k = i32(cell);
        // A cell with fewer than two values leaves the y column empty; otherwise the first value
        // after the count, the aggregate, is written.
        if (k >= 2)
            out.Number(f64(cell + 1));
        out.Put('\n');
        // Cells differ in size, so the next one starts past this count and its k values.
        cell += 1 + static_cast<std::size_t>(k);
    }
    out.Flush();
    file.Commit();
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "fit" && argc == 3)
        return Fit(argv[2]);
    if (command == "show" && argc == 3)
        return Show(argv[2]);
    if (command == "convert" && argc == 4) {
        const std::string out = argv[3];
        // The output name decides the direction: longer than five characters and ending in ".quor"
        // makes a table file, so "a.quor" does and ".quor" alone does not.
        if (out.size() > 5 && out.compare(out.size() - 5, 5, ".quor") == 0)
            ToTableFile(argv[2], argv[3]);
        else
            ToText(argv[2], argv[3]);
        return 0;
    }
    // Any other command or argument count prints the usage and returns 2.
    std::fputs("usage: ornel-cli-minimal fit FILE | show FILE | convert IN OUT\n", stderr);
    return 2;
}
