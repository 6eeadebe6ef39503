# Sourced by scripts/run, which starts the program from the repository root: a scene file named
# relative to the folder the user is in must be made absolute first. Options (and everything
# else that begins with '-' before a "--") go through unchanged; the program judges them.
# Fills the array GLK_SCENE_ARGS.
glk_scene_arguments() {
  GLK_SCENE_ARGS=()
  local options_ended=0 argument
  for argument in "$@"; do
    if [ "$options_ended" -eq 0 ] && [ "$argument" = "--" ]; then
      options_ended=1
    elif { [ "$options_ended" -eq 1 ] || [[ "$argument" != -* ]]; } && [ -n "$argument" ] && [[ "$argument" != /* ]]; then
      argument="$PWD/$argument"
    fi
    GLK_SCENE_ARGS+=("$argument")
  done
}
