// The qpdf headers the PDF code uses, without qpdf's JSON interface: nothing
// here reads or writes qpdf JSON, and its header does not compile with clang
// over libstdc++ 12 in C++20 and later (a class nested in JSON holds a
// std::vector<JSON> and has a defaulted virtual destructor, which clang
// defines, with the constexpr vector destructor, while JSON is incomplete).
// JSON stays a declared, incomplete class.
#pragma once

#ifndef JSON_HH
#define JSON_HH
class JSON;
#endif

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
