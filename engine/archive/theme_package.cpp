/*
 * Opens theme packages from bytes and loads the assets in them, either on the calling thread or as
 * jobs on the load worker. Asset loads by both routes meet in load_record, which returns an
 * already loaded resource or reads, decodes and keeps a new one under the package's owner id. The
 * State is shared by the handle and its queued loads, and its mutex decides whether a load or a
 * release comes first. Synchronous calls report failure by throwing PackageError, jobs by failing.
 */
#include <atomic>
#include <stdexcept>

#include "engine/archive/asset_decoders.h"
#include "engine/archive/content_signature.h"
#include "engine/archive/load_worker.h"
#include "engine/archive/package_reader.h"
#include "platform/material.h"
#include "platform/scene.h"
#include "platform/scene_template.h"

namespace kestrava {
namespace {

using namespace archive;

// The asset asked for is at depth 0, so a chain may follow eight references; a ninth, at depth 9,
// is refused.
constexpr int max_reference_depth = 8;

// Starts at 1, so no opened package shares the 0 that a fresh State holds.
std::atomic<ResourceOwner> next_owner{1};

// Guards both the limits and the begin failure, which may be set on one thread and read on
// another.
std::mutex limits_mutex;
ArchiveLimits current_limits;
std::string begin_failure;  // guarded by limits_mutex

std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// A path match wins over a name match. When the path exists but has another kind, the search goes
// on by name, and an empty kind accepts whatever is found.
const ManifestAsset* find_record(const PackageManifest& m, std::string_view name_or_path, std::string_view kind) {
  if (const ManifestAsset* a = m.find_path(name_or_path); a && (kind.empty() || a->kind == kind)) return a;
  return m.find_name(name_or_path, kind);
}

// Why nothing of `kind` answers to `name_or_path`, naming what does if something else does.
std::string not_found(const PackageManifest& m, std::string_view name_or_path, std::string_view kind) {
  const ManifestAsset* other = find_record(m, name_or_path, {});
  std::string what = kind.empty() ? "asset" : std::string(kind);
  if (other) return in_quotes(name_or_path) + " is a " + other->kind + ", not a " + what;
  return "the package has no " + what + " named " + in_quotes(name_or_path);
}

// Runs on the worker or on a caller's thread, and calls itself for each asset a decoder asks for.
// A resource is kept only once it is fully decoded, so a reference cycle never finds itself
// already held and runs on until the depth limit stops it.
Result<AssetRef<Asset>> load_record(const ThemePackage::State& s, const ManifestAsset& rec, int depth) {
  using R = Result<AssetRef<Asset>>;
  // This reference keeps the zip and its bytes alive until the function returns, even if the
  // package is released in the middle of a read.
  std::shared_ptr<const OpenArchive> open = s.archive();
  if (!open) return R::failure("the package has been released");
  if (AssetRef<Asset> held = find_loaded_resource(s.owner, rec.path)) return held;
  if (depth > max_reference_depth) return R::failure(in_quotes(rec.path) + ": references nest too deep (a cycle?)");

  // Stays empty for a record without an entry, and its decoder then gets no bytes.
  std::vector<std::uint8_t> bytes;
  if (rec.has_entry()) {
    auto read = open->zip->read(rec.path);
    if (!read) return R::failure(read.error());
    bytes = std::move(*read);
  }
  AssetRef<Asset> asset;
  if (!kind_is_decoded(rec.kind)) {
    asset = std::make_shared<BytesAsset>(rec.kind, std::move(bytes));  // handed over, not copied
  } else {
    // References are looked up by path alone, within the same package. The callback captures
    // locals by reference, so it is good only during the decode_asset call below.
    AssetDecodeInput input{rec, bytes, [&](std::string_view path) -> R {
                             const ManifestAsset* other = s.manifest.find_path(path);
                             if (!other) return R::failure("the package has no asset " + in_quotes(path));
                             return load_record(s, *other, depth + 1);
                           }};
    auto decoded = decode_asset(input);
    // What it references may have failed only because the package went away meanwhile.
    if (!decoded && !s.archive())
      return R::failure("the package was released while " + in_quotes(rec.path) + " was loading");
    if (!decoded) return R::failure(in_quotes(rec.path) + " (" + rec.kind + "): " + decoded.error());
    asset = std::move(*decoded);
  }
  // Set before the resource is kept, so another load that finds it sees it complete.
  asset->name = rec.name;
  asset->path = rec.path;

  // Kept under the package's lock, so a release either sees it (and drops it) or comes first.
  std::lock_guard lock(s.mutex);
  // Tests the field directly, because archive() would lock the same non-recursive mutex again.
  if (!s.open) return R::failure("the package was released while " + in_quotes(rec.path) + " was loading");
  return keep_loaded_resource(s.owner, std::move(asset));
}

// Gives back a job that has already failed, so a caller handles an unknown name or a released
// package just like a load that went wrong later.
template <class J>
std::shared_ptr<J> failed(std::string error) {
  auto job = std::make_shared<J>();
  job->fail(std::move(error));
  return job;
}

}  // namespace

namespace archive {

void set_package_load_limits(const ArchiveLimits& limits) {
  std::lock_guard lock(limits_mutex);
  current_limits = limits;
}

ArchiveLimits package_load_limits() {
  std::lock_guard lock(limits_mutex);
  return current_limits;
}

void set_package_load_begin_failure(std::string reason) {
  std::lock_guard lock(limits_mutex);
  begin_failure = std::move(reason);
}

// Each template's tree is destroyed explicitly, even if someone else still holds the template.
void drop_loaded_objects(const ThemePackage::State& state) {
  for (const AssetRef<Asset>& asset : forget_loaded_resources(state.owner))
    if (auto tpl = std::dynamic_pointer_cast<SceneTemplate>(asset); tpl && tpl->root)
      scenes::destroy_now(*tpl->root);
}

// Checks run from cheap to costly and stop at the first failure; the State and its owner id are
// made only after all of them pass.
Result<ThemePackageRef> open_theme_package(std::vector<std::uint8_t> bytes, const ArchiveLimits& limits) {
  using R = Result<ThemePackageRef>;
  auto fail = [](const std::string& why) { return R::failure("not a usable theme package: " + why); };

  auto open = std::make_shared<OpenArchive>();
  // The bytes move to their final home before the zip is opened over them, since the zip reads
  // them in place. In OpenArchive the zip is declared last and so is destroyed first.
  open->bytes = std::move(bytes);
  auto zip = ZipArchive::open(open->bytes, limits);
  if (!zip) return fail(zip.error());
  open->zip = std::move(*zip);

  const ZipEntry* manifest_entry = open->zip->find(manifest_entry_path);
  if (!manifest_entry) return fail("the archive has no " + std::string(manifest_entry_path));
  // Compares the declared size, so an oversized manifest is refused before it is unpacked.
  if (manifest_entry->size > max_manifest_bytes)
    return fail(std::string(manifest_entry_path) + " is larger than " + std::to_string(max_manifest_bytes) + " bytes");
  auto manifest_bytes = open->zip->read(manifest_entry_path);
  if (!manifest_bytes) return fail(manifest_bytes.error());
  ManifestReading reading = read_manifest(
      std::string_view(reinterpret_cast<const char*>(manifest_bytes->data()), manifest_bytes->size()));
  // Only the first issue is spelled out: with three, the message ends in " (and 2 more)".
  if (!reading.issues.empty()) {
    std::string more = reading.issues.size() > 1 ? " (and " + std::to_string(reading.issues.size() - 1) + " more)" : "";
    return fail(std::string(manifest_entry_path) + ": " + describe(reading.issues.front()) + more);
  }

  // The manifest must not lie: every asset it lists with a file is there and looks like its kind.
  for (const ManifestAsset& a : reading.manifest.assets) {
    if (!a.has_entry()) continue;
    if (!open->zip->find(a.path))
      return fail(std::string(manifest_entry_path) + " lists " + in_quotes(a.path) + " (" + a.kind +
                  "), which the archive does not hold");
    // Reads just the leading bytes needed to recognize the kind, which spares unpacking whole
    // assets on opening.
    auto first = open->zip->read_prefix(a.path, signature_bytes);
    if (!first) return fail(first.error());
    if (std::string problem = content_kind_problem(a.kind, *first); !problem.empty())
      return fail(in_quotes(a.path) + " is listed as " + a.kind + " but " + problem);
  }

  auto state = std::make_shared<ThemePackage::State>();
  state->owner = next_owner.fetch_add(1);
  state->manifest = std::move(reading.manifest);
  state->open = std::move(open);
  return R(std::make_shared<ThemePackage>(std::move(state)));
}

}  // namespace archive

ThemePackage::ThemePackage(std::shared_ptr<State> state) : state_(std::move(state)) {}
ThemePackage::~ThemePackage() = default;

const std::string& ThemePackage::name() const { return state_->manifest.name; }

namespace {

// Loads on the worker; J's value is T (Asset or a kind's class), which the loaded asset must be.
template <class T>
std::shared_ptr<Job<AssetRef<T>>> load_on_worker(const std::shared_ptr<ThemePackage::State>& state,
                                                  std::string_view name_or_path, std::string_view kind) {
  using J = Job<AssetRef<T>>;
  if (!state->archive()) return failed<J>("the package has been released");
  // Points into the State's manifest, which is why the posted work captures the State as well: it
  // keeps the record valid if the ThemePackage handle goes first.
  const ManifestAsset* rec = find_record(state->manifest, name_or_path, kind);
  if (!rec) return failed<J>(not_found(state->manifest, name_or_path, kind));
  auto job = std::make_shared<J>();
  // The worker holds the job weakly and no asset once it completes, so that a finished load leaves
  // the loaded asset referenced by the job's owner alone.
  post_load_work([weak = std::weak_ptr<J>(job), state, rec] {
    std::string error;
    // Declared outside the inner block so that the Result's own reference is gone by the time the
    // job completes; this one is then moved into the job.
    AssetRef<T> typed;
    {
      auto loaded = load_record(*state, *rec, 0);
      if (loaded) typed = std::dynamic_pointer_cast<T>(*loaded);
      if (!loaded) error = loaded.error();
      else if (!typed) error = in_quotes(rec->path) + " did not load as a " + rec->kind;
    }
    // If the caller has dropped the job, the load has still run and only its outcome goes
    // unreported.
    if (auto j = weak.lock()) {
      if (typed) j->complete(std::move(typed));
      else j->fail(std::move(error));
    }
  });
  return job;
}

}  // namespace

std::shared_ptr<TemplateLoad> ThemePackage::load_template_async(std::string_view name) {
  return load_on_worker<SceneTemplate>(state_, name, "template");
}

std::shared_ptr<AssetLoad> ThemePackage::load_asset_async(std::string_view name_or_path, std::string_view kind) {
  return load_on_worker<Asset>(state_, name_or_path, kind);
}

// Blocks the calling thread while it reads and decodes, but shares held resources with the async
// loads.
AssetRef<Asset> ThemePackage::load_asset(std::string_view name_or_path, std::string_view kind) {
  const ManifestAsset* rec = find_record(state_->manifest, name_or_path, kind);
  if (!rec) throw PackageError(not_found(state_->manifest, name_or_path, kind));
  auto loaded = load_record(*state_, *rec, 0);
  if (!loaded) throw PackageError(loaded.error());
  return std::move(*loaded);
}

// One bad material does not stop the rest: it is left out, and its reason is added to `errors` if
// that is not null. The result follows manifest order.
std::vector<AssetRef<Material>> ThemePackage::materials(std::vector<std::string>* errors) {
  std::vector<AssetRef<Material>> out;
  for (const ManifestAsset& rec : state_->manifest.assets) {
    if (rec.kind != "material") continue;
    auto loaded = load_record(*state_, rec, 0);
    auto material = loaded ? std::dynamic_pointer_cast<Material>(*loaded) : nullptr;
    if (material) out.push_back(std::move(material));
    else if (errors) errors->push_back(loaded ? in_quotes(rec.path) + " did not load as a material" : loaded.error());
  }
  return out;
}

// Gives the raw unpacked entry, whether or not the manifest lists it, and keeps nothing.
std::vector<std::uint8_t> ThemePackage::read_entry(std::string_view path) const {
  std::shared_ptr<const OpenArchive> open = state_->archive();
  if (!open) throw PackageError("the package has been released");
  auto bytes = open->zip->read(path);
  if (!bytes) throw PackageError(bytes.error());
  return std::move(*bytes);
}

// Needs only the manifest, so it still answers after a release.
std::vector<std::string> ThemePackage::asset_paths(std::string_view kind) const {
  std::vector<std::string> out;
  for (const ManifestAsset& rec : state_->manifest.assets)
    if (kind.empty() || rec.kind == kind) out.push_back(rec.path);
  return out;
}

void ThemePackage::release(bool with_loaded_objects) {
  // Takes over the package's reference and lets go of it at the end of the function, so the
  // archive is never torn down under the lock. Loads in flight may hold it longer.
  std::shared_ptr<const OpenArchive> closing;
  {
    std::lock_guard lock(state_->mutex);
    closing = std::move(state_->open);
    state_->open = nullptr;
  }
  // Must follow the clearing of `open`: from then on load_record refuses to keep anything, so no
  // late load can add a resource after the drop.
  if (with_loaded_objects) archive::drop_loaded_objects(*state_);
}

bool ThemePackage::is_released() const { return !state_->archive(); }

std::shared_ptr<PackageLoad> load_package_from_bytes_async(std::vector<std::uint8_t> bytes) {
  {
    // The lock has to end with this block, because package_load_limits below takes the same mutex.
    std::lock_guard lock(limits_mutex);
    if (!begin_failure.empty()) throw std::runtime_error(begin_failure);
  }
  auto job = std::make_shared<PackageLoad>();
  // The limits are copied when the work is posted, so changing them later does not affect a load
  // already queued. The lambda is mutable so that it can move the bytes on instead of copying
  // them.
  archive::post_load_work([weak = std::weak_ptr<PackageLoad>(job), bytes = std::move(bytes),
                           limits = archive::package_load_limits()]() mutable {
    auto opened = archive::open_theme_package(std::move(bytes), limits);
    if (auto j = weak.lock()) {
      if (opened) j->complete(std::move(*opened));
      else j->fail(opened.error());
    }
  });
  return job;
}

}  // namespace kestrava
