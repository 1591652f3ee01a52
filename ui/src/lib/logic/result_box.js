// Which colouring a result box takes, and when it shows only the error.

export function has_error(result) {
  return typeof result?.error === 'string' && result.error !== '';
}

// A failed call's local result has neither `safe` nor `real`, so it is coloured as a threat;
// a folder result is a threat only when it names dangerous files. A password result is
// coloured by its own score inside a plain box.
export function result_box_class(kind, result) {
  if (kind === 'password') return has_error(result) ? 'result threat' : 'result';
  let safe;
  if (kind === 'photo') safe = result?.real === true;
  else if (kind === 'folder') safe = !(result?.dangerous_files?.length > 0);
  else safe = result?.safe === true;
  return safe ? 'result safe' : 'result threat';
}
