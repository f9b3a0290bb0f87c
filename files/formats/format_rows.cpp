// The rows of the format registry, in the order they are tried: a new format is one row here
// (and, when it is read, its codec). Tests that need a name or a closer look come after the
// magic numbers they refine.
#include "cr3/cr3_codec.h"
#include "formats/format_registry.h"
#include "formats/format_tests.h"
#include "heif/heif_codec.h"
#include "png/png_codec.h"
#include "still/still_codec.h"
#include "webp/webp_codec.h"

namespace ipFilesNs {
namespace {

using cip::Format;
namespace t = formatTest;

// Goes with rows whose Supported() is false. The documentation table asks Supported(), not this
// code, before it prints a format, so the zero shows there as a dash.
constexpr std::uint32_t kNotRead = 0;

// The codec function is what makes such a row Supported(), since its host is not Movie. It is
// stored uncalled; StillFormatOf calls it when a file needs the codec. writeRefusal comes before
// note and an empty one means the format is written, so a row with a remark but no refusal must
// pass {} first. Without that, the remark would become the refusal and the format would turn
// read-only.
constexpr FormatRow Still(std::string_view name, std::string_view toldBy, std::string_view ext,
                          std::uint32_t code, StillKind kind, const StillCodec& (*codec)(),
                          bool (*test)(const SniffInput&), std::string_view writeRefusal = {},
                          std::string_view note = {}) {
    // The values are matched to FormatRow's fields by position. Several neighbours are
    // string_views, so swapping two of them, or reordering the struct, would still compile and put
    // texts in the wrong columns.
    return {name, toldBy, ext, code, FormatHost::Still, kind, codec, test, writeRefusal, note};
}

// A still format the host is to read, whose codec is not there yet (no row needs it today).
[[maybe_unused]] constexpr FormatRow NotYet(std::string_view name, std::string_view toldBy,
                                            std::string_view ext, bool (*test)(const SniffInput&),
                                            std::string_view note) {
    // Blocks merely fills the kind field. The null codec makes Supported() false, while the Still
    // host lets the documentation say "not supported yet" instead of "not supported".
    return {name,    toldBy, ext, kNotRead, FormatHost::Still, StillKind::Blocks,
            nullptr, test,   {},  note};
}

// A movie row is Supported() through its host alone, so its null codec does not count against it.
// There is no refusal parameter: a row made here is listed as written.
constexpr FormatRow Movie(std::string_view name, std::string_view toldBy, std::string_view ext,
                          std::uint32_t code, bool (*test)(const SniffInput&)) {
    return {name, toldBy, ext, code, FormatHost::Movie, StillKind::Blocks, nullptr, test, {}, {}};
}

// Such a row exists so that a known file is named and refused, as in "RAF raw: not supported",
// instead of falling through to a broader row. Without the IIQ row, an IIQ file would pass the
// TIFF test and be handed to TiffCodec; without the M4A row, audio would be opened as MP4.
constexpr FormatRow NotRead(std::string_view name, std::string_view toldBy, std::string_view ext,
                            bool (*test)(const SniffInput&), std::string_view note = {}) {
    // The refusal stays empty although the format is not written, so code that wants to know about
    // writing has to check the host or Supported() before it reads an empty refusal as "written".
    return {name,    toldBy, ext, kNotRead, FormatHost::None, StillKind::Blocks,
            nullptr, test,   {},  note};
}

// Narrow tests must stand before the broad ones that also accept their files. IsTiff takes any
// TIFF header, so CR2, IIQ, NEF, ARW and DNG precede it. IsHeif takes any mif1 or msf1 file, so
// HEIC and AVIF precede it. IsMp4 takes any ftyp, so it follows the other brand tests. QuickTime
// precedes 3GP because a file with major brand "qt  " and a compatible "3gp4" can pass both. The
// sidecar test sees nothing but the name, so it is last: a JPEG named x.xmp is still a JPEG.
const FormatRow kRows[] = {
    Still("JPEG", "`FF D8 FF`", "jpg jpeg jpe", code(Format::Jpeg), StillKind::Jpeg, JpegCodec,
          t::IsJpeg),
    Still("RW2 raw", "`IIU\\0`", "rw2", code(Format::RawIfd1Thumbnail), StillKind::Rw2, Rw2Codec,
          t::IsRw2, {},
          "the raw IFD0 at `/ifd/panasonicraw`, the EXIF of the preview JPEG it embeds (0x002E) "
          "at `/ifd`; an edit is written to each copy"),
    Still("CR2 raw", "TIFF with `CR` at byte 8", "cr2", code(Format::RawIfd1Thumbnail),
          StillKind::Cr2, TiffCodec, t::IsCr2),
    NotRead("IIQ raw", "TIFF with `IIII`/`MMMM` at byte 8, or the `.iiq` extension", "iiq",
            t::IsIiq, "TIFF-structured, but its metadata lies in its own directory"),
    Still("NEF raw", "TIFF named `.nef` / `.nrw`", "nef nrw", code(Format::RawIfd1Thumbnail),
          StillKind::Nef, TiffCodec, t::IsNef),
    Still("ARW raw", "TIFF named `.arw` / `.sr2` / `.srf`", "arw sr2 srf",
          code(Format::RawIfd1Thumbnail), StillKind::Arw, TiffCodec, t::IsArw),
    Still("DNG", "TIFF with DNGVersion (0xC612) in IFD0, or the `.dng` extension", "dng",
          code(Format::TiffCamera30B), StillKind::Dng, TiffCodec, t::IsDng),
    Still("TIFF", "`II*\\0` / `MM\\0*`, none of the above", "tif tiff", code(Format::TiffCamera30A),
          StillKind::Tiff, TiffCodec, t::IsTiff),
    NotRead("CRW raw", "`II`, then `HEAPCCDR` at byte 6", "crw", t::IsCrw),
    NotRead("RAF raw", "`FUJIFILMCCD-RAW`", "raf", t::IsRaf),
    NotRead("MRW raw", "`\\0MRM`", "mrw", t::IsMrw),
    NotRead("X3F raw", "`FOVb`", "x3f", t::IsX3f),
    NotRead("JPEG XL", "`FF 0A`, or the `JXL ` signature box", "jxl", t::IsJxl),
    // EXIF and XMP in chunks of their own; 0x30A gives them the TIFF family's EXIF, GPS and XMP
    // lists.
    Still("PNG", "`89 PNG 0D 0A 1A 0A`", "png", code(Format::TiffCamera30A), StillKind::Blocks,
          PngCodec, t::IsPng, {},
          "EXIF from `eXIf` (or a legacy `Raw profile type exif`/`APP1` text), XMP from iTXt "
          "`XML:com.adobe.xmp` (or `Raw profile type xmp`); legacy profiles are written back "
          "as `eXIf` and iTXt"),
    Still("WebP", "`RIFF`, then `WEBP` at byte 8", "webp", code(Format::TiffCamera30A),
          StillKind::Blocks, WebpCodec, t::IsWebp, {},
          "EXIF and XMP from the `EXIF` and `XMP ` chunks; a simple file gains a `VP8X` chunk "
          "when metadata is added"),
    Still("HEIC",
          "`ftyp` major brand `heic`, `heix`, `heim`, `heis`, or one of them compatible with a "
          "major brand `mif1`, `msf1`",
          "heic heif hif", code(Format::TiffCamera30A), StillKind::Blocks, HeifCodec, t::IsHeic, {},
          "EXIF and XMP items at the TIFF family's paths; `/heif/width`, `/heif/height` (ispe) and "
          "`/heif/orientation` (irot/imir: what a viewer shows) read only; an EXIF orientation "
          "change is refused"),
    Still("AVIF",
          "`ftyp` major brand `avif`, `avis`, or one of them compatible with `mif1`, "
          "`msf1`",
          "avif", code(Format::TiffCamera30A), StillKind::Blocks, HeifCodec, t::IsAvif, {},
          "EXIF and XMP items at the TIFF family's paths; `/heif/width`, `/heif/height` (ispe) and "
          "`/heif/orientation` (irot/imir: what a viewer shows) read only; an EXIF orientation "
          "change is refused"),
    Still("HEIF", "`ftyp` major brand `mif1`, `msf1`, none of the above", "heif hif",
          code(Format::TiffCamera30A), StillKind::Blocks, HeifCodec, t::IsHeif, {},
          "EXIF and XMP items at the TIFF family's paths; `/heif/width`, `/heif/height` (ispe) and "
          "`/heif/orientation` (irot/imir: what a viewer shows) read only; an EXIF orientation "
          "change is refused"),
    Still("CR3 raw", "`ftyp` major brand `crx `", "cr3", code(Format::RawIfd1Thumbnail),
          StillKind::Blocks, Cr3Codec, t::IsCr3,
          "CR3 files are read-only (their TIFF blocks cannot grow in place, and moving them "
          "would need every chunk offset of the raw tracks shifted); use --sidecar to write an XMP "
          "sidecar instead",
          "the CMT1-CMT4 blocks (IFD0, EXIF, maker note, GPS) read as one TIFF stream; the XMP box "
          "at `$(XMP)`; the thumbnail and preview are not read"),
    NotRead("M4A audio", "`ftyp` major brand `M4A `, `M4B `", "m4a m4b", t::IsM4a,
            "audio, not a movie: the movie host's lists are about pictures"),
    Movie("QuickTime",
          "`ftyp` major brand `qt  `, or `qt  ` among the compatible brands of an "
          "`ftyp` without a major brand, or a `moov`, `mdat`, `wide`, `free`, `skip` or `pnot` box "
          "first",
          "mov qt", code(Format::QuickTimeMovie), t::IsQuickTime),
    Movie("3GP", "a `3gp*` or `3g2*` brand (major, or compatible without `qt  `)", "3gp 3g2",
          code(Format::Mp4Movie), t::Is3gp),
    Movie("MP4", "any other `ftyp`", "mp4 m4v", code(Format::Mp4Movie), t::IsMp4),
    Still("XMP sidecar", "the `.xmp` extension", "xmp", stillFormat::kSidecar, StillKind::Sidecar,
          SidecarCodec, t::IsSidecar),
};

}  // namespace

// The span covers a static array, so row pointers taken from it, such as the one IdentifyFormat
// returns, stay valid while the program runs and can be compared by address.
std::span<const FormatRow> FormatRows() {
    return kRows;
}

}  // namespace ipFilesNs
