/*
 * Undoes the scrambling on a copy of the file, opens the result as a theme package and records
 * what it holds in an Inspection, which format_inspection later turns into text. When the package
 * does not open, the record instead carries the reason, a possible other offset and whatever zip
 * entries can be listed. When it opens, the manifest drives the walk: first metadata and template
 * trees, then optional loading, then the entries the manifest leaves out. Failures of single
 * assets are stored with the asset and do not end the inspection.
 */
#include "engine/archive/package_inspector.h"

#include <set>
#include <sstream>

#include "engine/archive/json_text.h"
#include "engine/archive/package_reader.h"
#include "engine/archive/zip_archive.h"
#include "engine/data/record_table.h"
#include "platform/package_scramble.h"
#include "platform/shaders.h"

namespace kestrava::archive {
namespace {

// The object tree of a template's scene data: name, active, components' classes, children.
std::optional<InspectedObject> read_tree(const nlohmann::json& j, int depth, std::string& problem) {
  // A failure at any level passes up through every caller, so a template has either its complete
  // tree or none, with the reason in problem.
  if (!j.is_object()) {
    problem = "an object is not a JSON object";
    return std::nullopt;
  }
  // Checked before descending, which bounds the recursion on deeply nested input. The root counts
  // as level 1, so exactly max_nesting_depth levels are accepted.
  if (depth > data::max_nesting_depth) {
    problem = "objects nest deeper than " + std::to_string(data::max_nesting_depth) + " levels";
    return std::nullopt;
  }
  InspectedObject o;
  // Absent or wrongly typed fields are not errors here; they leave the defaults, an empty name and
  // active true.
  if (auto it = j.find("name"); it != j.end() && it->is_string()) o.name = it->get<std::string>();
  if (auto it = j.find("active"); it != j.end() && it->is_boolean()) o.active = it->get<bool>();
  if (auto it = j.find("components"); it != j.end() && it->is_array())
    for (const auto& c : *it) {
      auto cls = c.is_object() ? c.find("class") : c.end();
      // A component without a string class still takes a place as "?", so the list keeps the
      // length and order of the template's array.
      o.components.push_back(c.is_object() && cls != c.end() && cls->is_string() ? cls->get<std::string>() : "?");
    }
  if (auto it = j.find("children"); it != j.end() && it->is_array())
    for (const auto& child : *it) {
      auto sub = read_tree(child, depth + 1, problem);
      if (!sub) return std::nullopt;
      o.children.push_back(std::move(*sub));
    }
  return o;
}

// The offset under which the file starts like a zip archive ("PK\3\4"), if there is one.
std::optional<int> offset_that_opens(std::span<const std::uint8_t> file, std::uint8_t tried) {
  if (file.size() < 4) return std::nullopt;
  // The first byte alone fixes the only candidate; the other three must then agree, modulo 256.
  // Bytes 43, 38, 222, 223 give k = 80 - 43 = 37, and 222 + 37 = 259 wraps to 3 as wanted. The
  // casts matter because the arithmetic is done in int.
  std::uint8_t k = static_cast<std::uint8_t>('P' - file[0]);
  const std::uint8_t want[4] = {'P', 'K', 3, 4};
  for (int i = 0; i < 4; ++i)
    if (static_cast<std::uint8_t>(file[i] + k) != want[i]) return std::nullopt;
  // The offset already tried is no help as a suggestion: the file starts like a zip under it, and
  // failed for another reason.
  if (k == tried) return std::nullopt;
  return k;
}

// Parents come before their children, two spaces deeper per level: the root is indented by 6, its
// children by 8.
void print_tree(std::ostringstream& out, const InspectedObject& o, int depth) {
  out << std::string(6 + 2 * depth, ' ') << (o.name.empty() ? "(unnamed)" : o.name);
  if (!o.active) out << " (inactive)";
  if (!o.components.empty()) {
    out << "  [";
    for (std::size_t i = 0; i < o.components.size(); ++i) out << (i ? ", " : "") << o.components[i];
    out << "]";
  }
  out << "\n";
  for (const InspectedObject& c : o.children) print_tree(out, c, depth + 1);
}

// Prints nothing for an asset that loaded, or when loading was skipped.
void print_load_problem(std::ostringstream& out, const InspectedAsset& a) {
  if (!a.load_problem.empty()) out << "      does not load: " << a.load_problem << "\n";
}

}  // namespace

// The result holds its own copies of names and paths, so it stays valid after the package is
// released.
Inspection inspect_package(std::span<const std::uint8_t> file_bytes, std::uint8_t offset, AssetLoading loading) {
  Inspection out;
  out.offset = offset;
  out.file_size = file_bytes.size();
  std::vector<std::uint8_t> bytes(file_bytes.begin(), file_bytes.end());
  descramble_package_bytes(bytes, offset);

  // Hands over a second copy, because bytes is needed again below if opening fails.
  auto opened = open_theme_package(std::vector<std::uint8_t>(bytes));
  if (!opened) {
    out.problem = opened.error();
    // Needs the bytes as stored, not the descrambled copy, since the candidate is worked out from
    // the scrambled signature.
    out.working_offset = offset_that_opens(file_bytes, offset);
    // Covers an archive that is a valid zip under this offset but not a usable theme package.
    if (auto zip = ZipArchive::open(bytes))
      for (const ZipEntry& e : (*zip)->entries()) out.raw_entries.push_back(e.path);
    return out;
  }
  out.usable = true;
  // With no shader names to compare against, every material would look uninstalled; the report
  // uses this flag to suppress that note.
  out.shaders_known = !installed_shader_names(shader_platform()).empty();
  const ThemePackage::State& state = *(*opened)->state();
  auto archive = state.archive();
  out.name = state.manifest.name;
  std::set<std::string> listed;
  for (const ManifestAsset& a : state.manifest.assets) {
    listed.insert(a.path);
    InspectedAsset ia;
    ia.path = a.path;
    ia.kind = a.kind;
    ia.name = a.name;
    // Materials and atlas sprites have no entry of their own, so their sizes stay 0.
    if (const ZipEntry* e = a.has_entry() ? archive->zip->find(a.path) : nullptr) {
      ia.size = e->size;
      ia.stored_size = e->compressed_size;
    }
    if (a.kind == "material") {
      ia.shader = a.material.shader;
      ia.shader_installed = find_shader(a.material.shader) != nullptr;
    }
    if (a.kind == "template") {
      auto data = archive->zip->read(a.path);
      if (!data) ia.problem = data.error();
      else if (auto json = parse_json_text({reinterpret_cast<const char*>(data->data()), data->size()}); !json)
        ia.problem = json.error();
      else
        ia.root = read_tree(*json, 1, ia.problem);
    }
    out.assets.push_back(std::move(ia));
  }
  // The loader's own load, so inspect refuses exactly what a theme load would. Each asset is let go
  // before the next: inspecting needs no more memory than the largest asset with what it uses.
  if (loading == AssetLoading::load_each)
    for (InspectedAsset& ia : out.assets) {
      // Caught per asset, so one refusal does not keep the rest from being tried. The cleanup
      // below runs after a failure too.
      try {
        (*opened)->load_asset(ia.path, ia.kind);
      } catch (const std::exception& e) {
        ia.load_problem = e.what();
      }
      drop_loaded_objects(state);
    }
  // The manifest does not list itself, so it is excluded by name.
  for (const ZipEntry& e : archive->zip->entries())
    if (e.path != manifest_entry_path && !listed.count(e.path)) out.unlisted.push_back(e.path);
  (*opened)->release(true);
  return out;
}

std::string format_inspection(const Inspection& in) {
  std::ostringstream out;
  if (!in.usable) {
    out << "not a theme package under scramble offset " << int(in.offset) << ": " << in.problem << "\n";
    if (in.working_offset)
      out << "the file is a zip archive under scramble offset " << *in.working_offset << " (try --offset "
          << *in.working_offset << ")\n";
    if (!in.raw_entries.empty()) {
      out << "archive entries:\n";
      for (const std::string& e : in.raw_entries) out << "  " << e << "\n";
    }
    return out.str();
  }
  std::size_t templates = 0, materials = 0, others = 0;
  // The conditional picks one of the three counters, and the increment applies to that one.
  for (const InspectedAsset& a : in.assets) (a.kind == "template" ? templates : a.kind == "material" ? materials : others)++;
  out << "theme package" << (in.name.empty() ? "" : " \"" + in.name + "\"") << ": " << in.file_size
      << " bytes, scramble offset " << int(in.offset) << ", " << in.assets.size() << " assets\n";
  out << "templates (" << templates << "):\n";
  for (const InspectedAsset& a : in.assets) {
    if (a.kind != "template") continue;
    out << "  " << a.name << "  (" << a.path << ", " << a.size << " bytes)\n";
    // Without a tree, problem holds the reason that reading or parsing left there.
    if (a.root) print_tree(out, *a.root, 0);
    else out << "      cannot read the object tree: " << a.problem << "\n";
    print_load_problem(out, a);
  }
  out << "materials (" << materials << "):\n";
  for (const InspectedAsset& a : in.assets)
    if (a.kind == "material") {
      out << "  " << a.path << "  shader \"" << a.shader << "\""
          << (in.shaders_known && !a.shader_installed ? " (not installed here)" : "") << "\n";
      print_load_problem(out, a);
    }
  out << "assets (" << others << "):\n";
  for (const InspectedAsset& a : in.assets)
    if (a.kind != "template" && a.kind != "material") {
      out << "  " << a.path << "  " << a.kind << ", " << a.size << " bytes (" << a.stored_size << " stored)\n";
      print_load_problem(out, a);
    }
  if (!in.unlisted.empty()) {
    out << "entries not in the manifest (" << in.unlisted.size() << "):\n";
    for (const std::string& e : in.unlisted) out << "  " << e << "\n";
  }
  return out.str();
}

// Means something only after load_each; with skip the count is 0 whatever the package holds.
std::size_t assets_that_do_not_load(const Inspection& inspection) {
  std::size_t n = 0;
  for (const InspectedAsset& a : inspection.assets) n += !a.load_problem.empty();
  return n;
}

}  // namespace kestrava::archive
