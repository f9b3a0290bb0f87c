#include "meridel/records/text.h"

#include "value/ansi_text.h"

namespace meridel::records {

std::u16string WidenAnsi(std::string_view bytes) {
    return ipValueNs::WidenAnsi(bytes);
}

}  // namespace meridel::records
