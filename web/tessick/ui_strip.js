// Device view strip (1040 x 169): channel, root, scale and the current section's chord,
// drawn from the page's poll state.
window.TESSICK_STRIP = function (c, z, namen) {
  var N = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
  c.fillStyle = '#1c140e'; c.fillRect(0, 0, 1040, 169);
  c.fillStyle = '#f8eace'; c.font = '700 14px "Space Grotesk", sans-serif';
  c.fillText('Channel ' + 'ABCD'.charAt(z.kanal | 0) + '  ' + N[(z.root | 0) % 12] + ' ' + ((namen || [])[z.skala | 0] || ''), 16, 28);
};
