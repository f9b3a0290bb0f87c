// The tests the registry's rows tell formats by: magic numbers, TIFF variants, ftyp brands.
#pragma once

#include "formats/format_registry.h"

namespace ipFilesNs::formatTest {

bool IsJpeg(const SniffInput& in);
bool IsRw2(const SniffInput& in);
bool IsCr2(const SniffInput& in);
bool IsIiq(const SniffInput& in);
bool IsNef(const SniffInput& in);
bool IsArw(const SniffInput& in);
bool IsDng(const SniffInput& in);
bool IsTiff(const SniffInput& in);
bool IsCrw(const SniffInput& in);
bool IsRaf(const SniffInput& in);
bool IsMrw(const SniffInput& in);
bool IsX3f(const SniffInput& in);
bool IsJxl(const SniffInput& in);
bool IsPng(const SniffInput& in);
bool IsWebp(const SniffInput& in);
// ftyp brands: a still image, audio, or a movie.
bool IsHeic(const SniffInput& in);
bool IsHeif(const SniffInput& in);
bool IsAvif(const SniffInput& in);
bool IsCr3(const SniffInput& in);
bool IsM4a(const SniffInput& in);
bool IsQuickTime(const SniffInput& in);
bool Is3gp(const SniffInput& in);
bool IsMp4(const SniffInput& in);
bool IsSidecar(const SniffInput& in);

}  // namespace ipFilesNs::formatTest
