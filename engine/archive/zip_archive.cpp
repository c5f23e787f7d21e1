/*
 * Opens a zip held in memory and hands out its files by path. open checks names, counts, sizes and
 * duplicates in a single pass that also fills the entry list and the path lookup, and refuses the
 * whole archive at the first bad entry. Neither table changes afterwards, so lookups take no lock.
 * Reads then unpack through the one shared libzip handle, one at a time under the mutex.
 */
#include "engine/archive/zip_archive.h"

#include <zip.h>


#include "engine/archive/archive_path.h"

namespace kestrava::archive {
namespace {

// Returns a copy, because libzip's string may belong to the error object; callers take it before
// zip_error_fini.
std::string zip_message(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  // The cast to unsigned char matters: std::tolower is undefined for negative values other than
  // EOF, which a plain char may hold.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string open_failure(int code, zip_error_t* error) {
  switch (code) {
    case ZIP_ER_NOZIP:
      return "the bytes are not a zip archive (made with another scramble offset, or not a theme package)";
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
      return "the zip archive is damaged or truncated (" + zip_message(error) + ")";
    case ZIP_ER_MULTIDISK:
      return "the zip archive spans several disks, which packages never do";
    default:
      return "the zip archive cannot be opened (" + zip_message(error) + ")";
  }
}

}  // namespace

Result<std::unique_ptr<ZipArchive>> ZipArchive::open(std::span<const std::uint8_t> bytes,
                                                     const ArchiveLimits& limits) {
  using R = Result<std::unique_ptr<ZipArchive>>;
  if (bytes.empty()) return R::failure("the package is empty (0 bytes)");

  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves ownership with the caller: libzip neither copies nor frees the bytes.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    std::string text = zip_message(&error);
    zip_error_fini(&error);
    return R::failure("cannot read the package bytes (" + text + ")");
  }
  zip_t* za = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!za) {
    std::string text = open_failure(zip_error_code_zip(&error), &error);
    // A failed open leaves the source with the caller; a successful one hands it to the archive,
    // so later paths must not free it.
    zip_source_free(source);
    zip_error_fini(&error);
    return R::failure(text);
  }
  zip_error_fini(&error);

  // From here the destructor discards the handle, so each failure below can just return.
  // make_unique cannot reach the private constructor.
  std::unique_ptr<ZipArchive> archive(new ZipArchive);
  archive->zip_ = za;
  archive->limits_ = limits;

  zip_int64_t count = zip_get_num_entries(za, 0);
  if (count < 0) return R::failure("the zip archive has no readable directory");
  if (static_cast<std::uint64_t>(count) > limits.max_entries)
    return R::failure("the zip archive has " + std::to_string(count) + " entries, more than the limit of " +
                      std::to_string(limits.max_entries));

  std::uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      return R::failure("entry " + std::to_string(i) + " of the zip archive cannot be read");
    std::string name = st.name;
    bool directory = !name.empty() && name.back() == '/';
    // A directory is checked without its slash, "icons/" as "icons", and before it is skipped, so
    // a bad directory name also refuses the archive.
    std::string checked = directory ? name.substr(0, name.size() - 1) : name;
    if (std::string problem = archive_path_problem(checked); !problem.empty())
      return R::failure("entry \"" + name + "\" is refused: " + problem);
    if (directory) continue;
    // entries_.size() is the position the push_back below will fill. With "a/" then "a/b", the
    // file gets position 0 but libzip index 1, so both numbers are kept.
    if (!archive->index_.emplace(name, archive->entries_.size()).second)
      return R::failure("entry \"" + name + "\" appears twice");
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
      return R::failure("entry \"" + name + "\" is encrypted, which packages never are");
    if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
      return R::failure("entry \"" + name + "\" does not declare its size");
    if (st.size > limits.max_entry_bytes)
      return R::failure("entry \"" + name + "\" unpacks to " + std::to_string(st.size) +
                        " bytes, more than the limit of " + std::to_string(limits.max_entry_bytes));
    // Cannot wrap with the default limits: total is at most 2 GiB before the addition and one
    // entry adds at most 512 MiB.
    total += st.size;
    if (total > limits.max_total_bytes)
      return R::failure("the entries unpack to more than the limit of " +
                        std::to_string(limits.max_total_bytes) + " bytes");
    archive->entries_.push_back({name, st.size, st.comp_size, static_cast<std::uint64_t>(i)});
  }
  return R(std::move(archive));
}

ZipArchive::~ZipArchive() {
  if (zip_) zip_discard(zip_);
}

// The match is exact, and null means no such file; the pointer stays valid for the archive's life.
const ZipEntry* ZipArchive::find(std::string_view path) const {
  auto it = index_.find(std::string(path));
  return it == index_.end() ? nullptr : &entries_[it->second];
}

Result<std::vector<std::uint8_t>> ZipArchive::read(std::string_view path) const {
  const ZipEntry* entry = find(path);
  if (!entry) return Result<std::vector<std::uint8_t>>::failure("the package has no entry \"" + std::string(path) + "\"");
  return read_entry(*entry, entry->size);
}

Result<std::vector<std::uint8_t>> ZipArchive::read_prefix(std::string_view path, std::size_t count) const {
  const ZipEntry* entry = find(path);
  if (!entry) return Result<std::vector<std::uint8_t>>::failure("the package has no entry \"" + std::string(path) + "\"");
  // A count of 16 on a 100-byte entry returns 16 bytes without a CRC check; a count of 500 becomes
  // 100, a full read with the check.
  return read_entry(*entry, std::min<std::uint64_t>(count, entry->size));
}

Result<std::vector<std::uint8_t>> ZipArchive::read_entry(const ZipEntry& entry, std::uint64_t count) const {
  using R = Result<std::vector<std::uint8_t>>;
  // Held until return, since the handle and its error state are shared by all readers.
  std::lock_guard lock(mutex_);
  zip_file_t* file = zip_fopen_index(zip_, entry.index, 0);
  if (!file) return R::failure("entry \"" + entry.path + "\" cannot be opened (" + zip_message(zip_get_error(zip_)) + ")");
  std::vector<std::uint8_t> out(count);
  std::uint64_t done = 0;
  while (done < count) {
    zip_int64_t got = zip_fread(file, out.data() + done, count - done);
    if (got < 0) {
      std::string text = zip_message(zip_file_get_error(file));
      zip_fclose(file);
      return R::failure("entry \"" + entry.path + "\" is damaged (" + text + ")");
    }
    if (got == 0) break;
    done += static_cast<std::uint64_t>(got);
  }
  // Reading on to the end is what makes libzip check the CRC; a byte more means the size lied.
  zip_int64_t extra = 0;
  // An empty entry skips the loop above but is still probed here, as done, count and size are all
  // 0.
  if (done == count && count == entry.size) {
    std::uint8_t probe;
    extra = zip_fread(file, &probe, 1);
  }
  std::string text = extra < 0 ? zip_message(zip_file_get_error(file)) : "";
  zip_fclose(file);
  if (done != count)
    return R::failure("entry \"" + entry.path + "\" is shorter than it declares (" + std::to_string(done) + " of " +
                      std::to_string(count) + " bytes)");
  if (extra < 0) return R::failure("entry \"" + entry.path + "\" is damaged (" + text + ")");
  if (extra > 0) return R::failure("entry \"" + entry.path + "\" is longer than it declares");
  return R(std::move(out));
}

}  // namespace kestrava::archive
