// SVG drawings for PDF: conversion of an SVG document into a standalone
// one-page PDF that keeps it vector (one SVG user unit is one PDF point;
// the page's MediaBox is [0 0 width height]), and normalization of an SVG
// document into a self-contained one (text turned into outlines, no fonts
// or outside files referred to).
//
// Documents are checked against the SVG layer's size and element limits
// first; references to other files or addresses are never loaded. Text on
// the central baseline is drawn there (platform::svg::with_central_baselines).
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace platform::pdf {

struct SvgAsPdf {
  std::string pdf;
  double width = 0;   // points
  double height = 0;  // points
};

// Errors: the SVG parser's text, "SVG has no size", or the PDF surface's error.
std::expected<SvgAsPdf, std::string> svg_to_pdf(std::string_view svg);

// The document drawn again as SVG: paths, images as data, text as outlines.
std::expected<std::string, std::string> normalize_svg(std::string_view svg);

}  // namespace platform::pdf
