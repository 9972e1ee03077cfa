/*
 * Decodes multibyte text by the current locale and measures its display width in columns. The
 * width call decodes first and hands back any conversion error unchanged.
 */
#include "tarn/TARNI18NUtils.h"

#include <errno.h>
#include <stdlib.h>
#include <wchar.h>

#include <memory>
#include <new>

#include "framework/MessageIds.h"

int convertToWString(std::string text, std::wstring& wide) {
  if (text.empty()) return EINVAL;
  errno = 0;
  // With a null target mbstowcs only counts, which sizes the buffer for the second pass.
  const size_t count = mbstowcs(nullptr, text.c_str(), 0);
  if (count == static_cast<size_t>(-1)) return errno;
  if (count == 0) return ENOENT;  // the text begins with a zero byte
  std::unique_ptr<wchar_t[]> buffer(new (std::nothrow) wchar_t[count + 1]());
  if (!buffer) return MEM_ALLOC_FAILED;
  if (mbstowcs(buffer.get(), text.c_str(), count) == static_cast<size_t>(-1)) return errno;
  wide.assign(buffer.get(), count);
  return 0;
}

int getWideWidth(const std::string& text, int& width) {
  if (text.empty()) return EINVAL;
  std::wstring wide;
  const int rc = convertToWString(text, wide);
  if (rc != 0) return rc;
  // wcswidth gives -1 when the text holds an unprintable character.
  width = wcswidth(wide.c_str(), wide.size());
  return width == -1 ? -1 : 0;
}
