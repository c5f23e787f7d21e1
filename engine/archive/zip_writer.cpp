/*
 * Packs a list of entries into zip bytes. The loop only registers sources and settings with
 * libzip; zip_close does the compressing and writes into the growable buffer source, which is then
 * reopened and copied out. That buffer carries two references, one for the archive and one kept
 * for reading back, and a failure while the archive is open releases both.
 */
#include "engine/archive/zip_writer.h"

#include <zip.h>

namespace kestrava::archive {

Result<std::vector<std::uint8_t>> write_zip(const std::vector<ZipWriteEntry>& entries) {
  using R = Result<std::vector<std::uint8_t>>;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return R::failure("cannot make a zip buffer: " + text);
  }
  zip_source_keep(buffer);  // read it back after zip_close
  zip_t* za = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (!za) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    zip_source_free(buffer);
    return R::failure("cannot start a zip archive: " + text);
  }
  zip_error_fini(&error);

  auto fail = [&](const std::string& what) {
    std::string text = what + ": " + zip_strerror(za);
    zip_discard(za);
    zip_source_free(buffer);
    return R::failure(text);
  };
  for (const ZipWriteEntry& e : entries) {
    // libzip reads the bytes at zip_close; the entries outlive that call.
    zip_source_t* data = zip_source_buffer(za, e.bytes.data(), e.bytes.size(), 0);
    if (!data) return fail("cannot add \"" + e.path + "\"");
    // Without ZIP_FL_OVERWRITE a path already in the archive is an error, so a duplicate fails the
    // whole call.
    zip_int64_t index = zip_file_add(za, e.path.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // Only a failed add leaves the source here; once added it belongs to the archive, so the
      // failure further down must not free it.
      zip_source_free(data);
      return fail("cannot add \"" + e.path + "\"");
    }
    if (zip_set_file_compression(za, static_cast<zip_uint64_t>(index), e.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 e.compress ? 6 : 0) != 0)
      return fail("cannot set the compression of \"" + e.path + "\"");
    // A fixed time, so the same folder always packs to the same bytes.
    zip_file_set_dostime(za, static_cast<zip_uint64_t>(index), 0, (1 << 5) | 1, 0);
  }
  // A failed zip_close leaves za open for fail to discard; a successful one frees it, so later
  // errors must not call fail.
  if (zip_close(za) != 0) return fail("cannot finish the zip archive");

  std::vector<std::uint8_t> out;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(buffer, &st) != 0 || zip_source_open(buffer) != 0) {
    zip_source_free(buffer);
    return R::failure("cannot read the finished zip archive back");
  }
  out.resize(st.size);
  zip_int64_t got = zip_source_read(buffer, out.data(), out.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  if (got < 0 || static_cast<std::uint64_t>(got) != out.size()) return R::failure("the finished zip archive reads short");
  return R(std::move(out));
}

}  // namespace kestrava::archive
