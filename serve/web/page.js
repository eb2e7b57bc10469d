// The page's script: the window's number box (its input filter and its
// limit of 11 GBK bytes), the lookup in place through /v1/lookup, and the
// list mode. Without it the page is a plain form that the service answers.
// It writes text only, never HTML.
'use strict';

(() => {
  const texts = JSON.parse(document.getElementById('texts').textContent);
  const LIMIT = 11; // GBK bytes, as the window's number box
  const MAX_ROWS = 5000; // shown in the table; the CSV has every record
  const STATUS_NAMES = {
    ok: '正常',
    not_found: '未收录',
    bad_length: '位数错误',
    bad_prefix: '首位错误',
    landline: '座机',
    service: '服务号码',
  };
  const FIELDS = ['input', 'status', 'block', 'carrier', 'area', 'province', 'city', 'zip', 'area_code',
    'service_class', 'service_name'];

  const $ = (id) => document.getElementById(id);
  const box = $('number');

  // ---- GBK, as the window's box holds text ----

  // Two bits for each UTF-16 code unit: 0 when GBK lacks the character,
  // else its length in GBK bytes. Until it has come, every character
  // outside ASCII counts as two bytes, which is right for Chinese text.
  let gbk = null;
  fetch('/static/gbk.bin')
    .then((response) => (response.ok ? response.arrayBuffer() : null))
    .then((bytes) => { if (bytes) gbk = new Uint8Array(bytes); })
    .catch(() => {});

  function unitLength(code) {
    if (code < 0x80) return 1;
    if (!gbk) return 2;
    return (gbk[code >> 2] >> ((code & 3) * 2)) & 3;
  }

  // The text as the box holds it: a character GBK lacks becomes "?".
  function throughGbk(text) {
    let out = '';
    for (const character of text) {
      const code = character.codePointAt(0);
      out += code > 0xffff || unitLength(code) === 0 ? '?' : character;
    }
    return out;
  }

  function gbkBytes(text) {
    let bytes = 0;
    for (const character of throughGbk(text)) bytes += unitLength(character.codePointAt(0));
    return bytes;
  }

  // The longest prefix of whole characters that fits into room bytes.
  function fitting(text, room) {
    let out = '';
    let used = 0;
    for (const character of text) {
      const bytes = gbkBytes(character);
      if (used + bytes > room) break;
      used += bytes;
      out += character;
    }
    return out;
  }

  function room() {
    const rest = box.value.slice(0, box.selectionStart) + box.value.slice(box.selectionEnd);
    return Math.max(0, LIMIT - gbkBytes(rest));
  }

  function insert(text) {
    box.setRangeText(text, box.selectionStart, box.selectionEnd, 'end');
  }

  // Of the typed characters with a code of 32 or more only "-" and the
  // digits are kept; what is left is cut to what fits.
  box.addEventListener('beforeinput', (event) => {
    if (event.inputType !== 'insertText' || event.data === null) return;
    const typed = fitting([...event.data].filter((c) => c < ' ' || c === '-' || (c >= '0' && c <= '9'))
      .join(''), room());
    if (typed === event.data) return;
    event.preventDefault();
    if (typed !== '') insert(typed);
  });

  // A paste is not filtered: its first line is taken, as GBK text, cut to
  // what fits.
  box.addEventListener('paste', (event) => {
    event.preventDefault();
    let text = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
    const end = text.indexOf('\n');
    if (end >= 0) text = text.slice(0, end).replace(/\r$/, '');
    text = fitting(throughGbk(text), room());
    if (text === '' && box.selectionStart === box.selectionEnd) return;
    insert(text);
  });

  // Dropped text does not go into the box; text from an input method that
  // did not fit is cut afterwards.
  box.addEventListener('dragover', (event) => event.preventDefault());
  box.addEventListener('drop', (event) => event.preventDefault());
  box.addEventListener('input', () => {
    if (gbkBytes(box.value) > LIMIT) box.value = fitting(throughGbk(box.value), LIMIT);
  });

  // ---- the lookup of one number ----

  function showError(text) {
    $('error').textContent = text;
  }

  // What the window shows for the text, given its record.
  function answer(text, record) {
    if (record.status === 'ok' || record.status === 'not_found') {
      return {
        message: '',
        result: texts.number_head + text + '\n' +
          (record.carrier ? texts.carrier_head + record.carrier + '\n' : texts.carrier_missing) +
          (record.area ? texts.area_head + record.area + '\n' : texts.area_missing),
      };
    }
    return {
      message: record.status === 'bad_prefix' ? texts.bad_prefix : texts.bad_length,
      result: texts.welcome,
    };
  }

  function show(shown) {
    $('message').hidden = shown.message === '';
    $('message-title').textContent = shown.message === '' ? '' : texts.box_title;
    $('message-text').textContent = shown.message;
    $('result').textContent = shown.result;
  }

  $('single').addEventListener('submit', async (event) => {
    event.preventDefault();
    const text = box.value;
    showError('');
    try {
      const response = await fetch('/v1/lookup?number=' + encodeURIComponent(text),
        { headers: { Accept: 'application/json' } });
      const record = await response.json();
      if (!response.ok) throw new Error(record.error || response.statusText);
      show(answer(text, record));
    } catch (error) {
      showError('查询失败：' + error.message);
    }
    box.value = '';
    box.focus();
  });

  // ---- the list mode ----

  const list = $('list-section');
  const table = $('records');
  const download = $('download');
  let downloadUrl = null;
  list.hidden = false;

  async function post(accept) {
    const response = await fetch('/v1/lookup' + ($('all-numbers').checked ? '?all_numbers=1' : ''), {
      method: 'POST',
      headers: { 'Content-Type': 'text/plain; charset=utf-8', Accept: accept },
      body: $('numbers').value,
    });
    if (!response.ok) {
      let reason = response.statusText;
      try { reason = (await response.json()).error || reason; } catch (ignored) { /* not JSON */ }
      throw new Error(reason);
    }
    return response;
  }

  function row(record) {
    const tr = document.createElement('tr');
    for (const field of FIELDS) {
      const cell = document.createElement(field === 'input' ? 'th' : 'td');
      if (field === 'input') cell.scope = 'row';
      const value = record[field];
      if (field === 'status') {
        cell.textContent = STATUS_NAMES[value] || value;
        cell.title = value;
      } else {
        cell.textContent = value === null || value === undefined ? '' : value;
      }
      tr.appendChild(cell);
    }
    return tr;
  }

  $('list').addEventListener('submit', async (event) => {
    event.preventDefault();
    const body = table.tBodies[0];
    const status = $('list-status');
    showError('');
    status.textContent = '查询中…';
    try {
      const lines = (await (await post('application/x-ndjson')).text()).split('\n');
      const records = lines.filter((line) => line !== '').map((line) => JSON.parse(line));
      body.replaceChildren(...records.slice(0, MAX_ROWS).map(row));
      table.hidden = records.length === 0;
      const csv = await (await post('text/csv')).blob();
      if (downloadUrl) URL.revokeObjectURL(downloadUrl);
      downloadUrl = URL.createObjectURL(csv);
      download.href = downloadUrl;
      download.hidden = false;
      status.textContent = records.length > MAX_ROWS
        ? `共 ${records.length} 条，表中显示前 ${MAX_ROWS} 条；CSV 中是全部记录`
        : `共 ${records.length} 条`;
    } catch (error) {
      status.textContent = '';
      showError('批量查询失败：' + error.message);
    }
  });
})();
