// The namespace URIs the XMP reader gives a meaning of its own.
#pragma once

#include <string_view>

namespace ipFilesNs::xmpRead {

// XmlNode::Is answers for this URI by the "rdf" prefix flag, not by comparing URIs.
inline constexpr std::string_view kRdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view kDcNs = "http://purl.org/dc/elements/1.1/";
// Replaced with kDcNs while the XML tree is built, for names and prefix declarations alike, so
// both URIs end up as one namespace.
inline constexpr std::string_view kOldDcNs = "http://purl.org/dc/1.1/";
inline constexpr std::string_view kExifNs = "http://ns.adobe.com/exif/1.0/";
inline constexpr std::string_view kRightsNs = "http://ns.adobe.com/xap/1.0/rights/";
inline constexpr std::string_view kMmNs = "http://ns.adobe.com/xap/1.0/mm/";
inline constexpr std::string_view kIxNs = "http://ns.adobe.com/iX/1.0/";

}  // namespace ipFilesNs::xmpRead
