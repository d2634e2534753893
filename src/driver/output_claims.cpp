/*
 * Settles which input may write which output file, in input order. The constructor groups the
 * possible outputs by key, so that paths with equal keys share one File, and notes each input's
 * position among that file's writers. claim() waits until the writers before those positions have
 * had their turn, then reports a clash or takes the outputs together. Both claim() and pass()
 * finish in end_turn(), which wakes the waiting threads. The mutex guards settled, owner and done;
 * paths and places stay as the constructor left them.
 */
#include "driver/output_claims.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

OutputClaims::OutputClaims(std::vector<Input> inputs) : claimants_(inputs.size()) {
  std::set<std::string> input_keys;
  for (const Input& input : inputs) {
    if (!input.key.empty()) input_keys.insert(input.key);
  }
  std::map<std::string, std::size_t> files_by_key;
  for (std::size_t index = 0; index < inputs.size(); ++index) {
    Claimant& claimant = claimants_[index];
    claimant.path = std::move(inputs[index].path);
    for (Output& output : inputs[index].outputs) {
      const bool is_input = input_keys.contains(output.key);
      const auto [known, added] = files_by_key.emplace(std::move(output.key), files_.size());
      if (added) files_.push_back({{}, 0, kNobody, is_input});
      std::vector<std::size_t>& writers = files_[known->second].inputs;
      // Inputs are visited in rising order, so looking at the last writer is enough to find a
      // repeat. Were an input listed twice for one file, its second place would come after its own
      // turn, and claim() would wait for itself.
      if (writers.empty() || writers.back() != index) writers.push_back(index);  // a file it could write twice
      claimant.outputs.push_back(std::move(output.path));
      claimant.places.push_back({known->second, writers.size() - 1});
    }
  }
}

std::optional<OutputClaims::Clash> OutputClaims::claim(std::size_t index, std::span<const std::string> outputs) {
  std::size_t clashing = outputs.size();
  std::size_t owner = kNobody;
  std::size_t input = outputs.size();
  {
    // Nothing here allocates: the turn ends whatever memory is left.
    std::unique_lock lock(mutex_);
    const Claimant& claimant = claimants_[index];
    turn_ended_.wait(lock, [&] { return earlier_inputs_settled(claimant); });
    input = first_input(claimant, outputs);
    for (std::size_t i = 0; i < outputs.size() && owner == kNobody && input == outputs.size(); ++i) {
      const std::size_t file = file_of(claimant, outputs[i]);
      if (file != kNobody && files_[file].owner != kNobody) {
        clashing = i;
        owner = files_[file].owner;
      }
    }
    // Ownership is taken only when both checks found nothing. An input that clashes on one output
    // thus owns none of them, and a later input can still take the others.
    for (std::size_t i = 0; i < outputs.size() && owner == kNobody && input == outputs.size(); ++i) {
      const std::size_t file = file_of(claimant, outputs[i]);
      if (file != kNobody) files_[file].owner = index;
    }
    end_turn(index);
  }
  if (input < outputs.size()) return Clash{outputs[input], {}};
  if (owner == kNobody) return std::nullopt;
  return Clash{outputs[clashing], claimants_[owner].path};
}

void OutputClaims::pass(std::size_t index) {
  const std::lock_guard lock(mutex_);
  end_turn(index);
}

std::size_t OutputClaims::size() const {
  std::size_t entries = 0;
  for (const File& file : files_) entries += file.inputs.size();
  return entries;
}

bool OutputClaims::earlier_inputs_settled(const Claimant& claimant) const {
  return std::all_of(claimant.places.begin(), claimant.places.end(),
                     [&](const Place& place) { return files_[place.file].settled >= place.position; });
}

std::size_t OutputClaims::first_input(const Claimant& claimant, std::span<const std::string> outputs) const {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const std::size_t file = file_of(claimant, outputs[i]);
    if (file != kNobody && files_[file].is_input) return i;
  }
  return outputs.size();
}

std::size_t OutputClaims::file_of(const Claimant& claimant, const std::string& output) const {
  const auto found = std::find(claimant.outputs.begin(), claimant.outputs.end(), output);
  if (found == claimant.outputs.end()) return kNobody;
  return claimant.places[static_cast<std::size_t>(found - claimant.outputs.begin())].file;
}

// The caller holds mutex_. Settled counts only an unbroken run of finished writers: with writers
// 2, 5 and 7, a pass by 5 leaves it at 0, and the end of 2 then moves it to 2, which lets 7 go on.
void OutputClaims::end_turn(std::size_t index) {
  Claimant& claimant = claimants_[index];
  claimant.done = true;
  for (const Place& place : claimant.places) {
    File& file = files_[place.file];
    while (file.settled < file.inputs.size() && claimants_[file.inputs[file.settled]].done) ++file.settled;
  }
  turn_ended_.notify_all();
}
