#include "report.hpp"

#include "list_survey.hpp"
#include "texts.hpp"

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>

namespace zelpy {

RecordingStream::RecordingStream(std::FILE *source) : source_(source)
{
    cookie_io_functions_t functions{};
    functions.read = &RecordingStream::read;
    functions.seek = &RecordingStream::tell;
    stream_ = fopencookie(this, "rb", functions);
    if (stream_ == nullptr)
        throw std::bad_alloc();
}

RecordingStream::~RecordingStream()
{
    // On every path, a failed read's too.
    hand_back();
    std::fclose(stream_);
}

ssize_t RecordingStream::read(void *self, char *buffer, std::size_t size)
{
    auto &recording = *static_cast<RecordingStream *>(self);
    // A source that failed, after bytes this call gave, is not read again:
    // its failure may be a signal's, which ends the read (Ctrl-C).
    if (std::ferror(recording.source_))
        return -1;
    const std::size_t got = std::fread(buffer, 1, size, recording.source_);
    if (got == 0 && std::ferror(recording.source_))
        return -1;
    // Only what a survey reads is kept: the largest file a list keeps whole
    // and a byte that shows there is more. A huge file is read on, not held.
    const std::size_t room = kKeptMost - std::min(recording.bytes_.size(), kKeptMost);
    try {
        recording.bytes_.append(buffer, std::min(got, room));
    } catch (const std::bad_alloc &) {
        return -1;
    }
    recording.given_ += got;
    return static_cast<ssize_t>(got);
}

// Only ftello's question, where the stream is: the bytes given so far.
int RecordingStream::tell(void *self, off64_t *offset, int whence)
{
    if (whence != SEEK_CUR || *offset != 0) {
        errno = ESPIPE;
        return -1;
    }
    *offset = static_cast<off64_t>(static_cast<RecordingStream *>(self)->given_);
    return 0;
}

std::string_view RecordingStream::taken() const
{
    const off_t at = ftello(stream_);
    return std::string_view(bytes_).substr(0, at < 0 ? bytes_.size() : static_cast<std::size_t>(at));
}

void RecordingStream::hand_back()
{
    if (std::exchange(handed_back_, true))
        return;
    const off_t at = ftello(stream_);
    const std::uintmax_t ahead = at < 0 ? 0 : given_ - static_cast<std::uintmax_t>(at);
    if (ahead > 0)
        fseeko(source_, -static_cast<off_t>(ahead), SEEK_CUR);
}

namespace {

py::object findings_module()
{
    return py::module_::import("zelcomputeritem._findings");
}

} // namespace

void report_losses(std::string_view bytes, bool strict)
{
    // More than the bound: its whole lines are surveyed, as zelcomputers
    // surveys such a file, and the report says what is left unsurveyed.
    std::string within;
    const bool larger = bytes.size() > zel::survey::max_input_bytes;
    if (larger) {
        within.assign(bytes);
        zel::survey::cut_to_bound(within);
        bytes = within;
    }
    const zel::survey::Losses losses = zel::survey::losses(bytes);
    if (!losses.first && !larger)
        return;
    std::string message = losses.first ? zel::survey::at_line(*losses.first) : std::string{};
    if (larger)
        message += std::string(message.empty() ? "" : "; ") + zel::survey::past_bound_words() +
                   ": what is past the last line within them is not surveyed";
    const py::object module = findings_module();
    if (strict) {
        const py::object text = decoded(message);
        PyErr_SetObject(module.attr("ListError").ptr(), text.ptr());
        throw py::error_already_set();
    }
    if (losses.lines > 1)
        message += "; " + std::to_string(losses.lines) + " lines are not kept as written";
    // Raises what a filter makes of the warning.
    py::module_::import("warnings").attr("warn")(decoded(message), module.attr("ListWarning"), 1);
}

py::list findings_of(std::string_view bytes)
{
    std::vector<zel::survey::Finding> found;
    {
        py::gil_scoped_release unlocked;
        found = zel::survey::findings(bytes);
    }
    const py::object finding_type = findings_module().attr("Finding");
    py::list out;
    for (const zel::survey::Finding &finding : found)
        out.append(finding_type(
            finding.line, zel::survey::severity_name(finding.severity),
            zel::survey::info_of(finding.kind).name, decoded(finding.message),
            finding.related_line == 0 ? py::object(py::none()) : py::int_(finding.related_line)));
    return out;
}

} // namespace zelpy
