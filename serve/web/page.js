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

  // Inserted through the browser's own editing, so that Ctrl+Z undoes it
  // as the window's box does; our own insertions pass the filter.
  let ours = false;
  function insert(text) {
    ours = true;
    try {
      if (!document.execCommand('insertText', false, text)) {
        box.setRangeText(text, box.selectionStart, box.selectionEnd, 'end');
      }
    } finally {
      ours = false;
    }
  }

  // Of the typed characters with a code of 32 or more only "-" and the
  // digits are kept.
  const typedFilter = (text) =>
    [...text].filter((c) => c < ' ' || c === '-' || (c >= '0' && c <= '9')).join('');

  box.addEventListener('beforeinput', (event) => {
    if (ours || event.inputType !== 'insertText' || event.data === null) return;
    const typed = fitting(typedFilter(event.data), room());
    if (typed === event.data) return;
    event.preventDefault();
    if (typed !== '') insert(typed);
  });

  // Whatever else puts text in the box, an input method's composition, a
  // drop, autofill, a replacement, is typed text too: what it added is
  // found against the text before it, filtered and cut to what fits.
  let before = box.value;
  box.addEventListener('input', (event) => {
    if (event.isComposing) return;  // judged when the composition ends
    const type = event.inputType || '';
    if (!ours && !type.startsWith('delete') && !type.startsWith('history')) {
      const now = box.value;
      let head = 0;
      while (head < now.length && head < before.length && now[head] === before[head]) head++;
      let tail = 0;
      while (tail < now.length - head && tail < before.length - head &&
             now[now.length - 1 - tail] === before[before.length - 1 - tail]) tail++;
      const kept = before.slice(0, head) + before.slice(before.length - tail);
      const added = fitting(typedFilter(now.slice(head, now.length - tail)),
        Math.max(0, LIMIT - gbkBytes(kept)));
      if (added !== now.slice(head, now.length - tail)) {
        box.value = before.slice(0, head) + added + before.slice(before.length - tail);
        box.setSelectionRange(head + added.length, head + added.length);
      }
    }
    before = box.value;
  });
  box.addEventListener('compositionend', () => box.dispatchEvent(new InputEvent('input',
    { inputType: 'insertFromComposition' })));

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
    before = box.value;
  });

  // ---- the lookup of one number ----

  // Errors are said next to what failed, in the page's language.
  function showError(where, text) {
    $('error').textContent = '';
    $(where).textContent = text;
  }

  function failure(error) {
    if (error instanceof TypeError) return '无法连接查询服务，请检查网络后重试';
    switch (error.status) {
      case 400: return '请求有误，查询服务未能读懂';
      case 408: return '查询服务等待超时，请重试';
      case 413: return '号码列表太大，超过了查询服务允许的大小';
      case 414: return '号码太长';
      case 503: return '查询服务暂时没有可用的数据，请稍后重试';
      default: return '查询服务出错（HTTP ' + error.status + '）';
    }
  }

  class HttpError extends Error {
    constructor(status) {
      super('HTTP ' + status);
      this.status = status;
    }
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

  function setBox(text) {
    box.value = text;
    before = text;
  }

  async function lookUp(text) {
    showError('single-error', '');
    try {
      const response = await fetch('/v1/lookup?number=' + encodeURIComponent(text),
        { headers: { Accept: 'application/json' } });
      if (!response.ok) throw new HttpError(response.status);
      show(answer(text, await response.json()));
    } catch (error) {
      // The number stays for another try, unless something new was typed.
      if (box.value === '') setBox(text);
      showError('single-error', '查询失败：' + failure(error));
    }
    box.focus();
  }

  // As in the window, the lookup empties the result at once and the box
  // after it, and one runs at a time: a second Enter while the first is
  // on its way looks up what the box then holds, after the first.
  let lookups = Promise.resolve();
  $('single').addEventListener('submit', (event) => {
    event.preventDefault();
    const text = box.value;
    setBox('');
    $('result').textContent = '';
    lookups = lookups.then(() => lookUp(text));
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
    if (!response.ok) throw new HttpError(response.status);
    return response;
  }

  // The service's CSV (RFC 4180: a field with a comma, a quote, CR or LF
  // is quoted, quotes doubled; lines end in CR LF) as rows of fields.
  function parseCsv(text) {
    const rows = [];
    let row = [];
    let field = '';
    let quoted = false;
    for (let i = 0; i < text.length; i++) {
      const c = text[i];
      if (quoted) {
        if (c === '"' && text[i + 1] === '"') {
          field += '"';
          i++;
        } else if (c === '"') {
          quoted = false;
        } else {
          field += c;
        }
      } else if (c === '"') {
        quoted = true;
      } else if (c === ',') {
        row.push(field);
        field = '';
      } else if (c === '\r' && text[i + 1] === '\n') {
        row.push(field);
        rows.push(row);
        row = [];
        field = '';
        i++;
      } else {
        field += c;
      }
    }
    return rows;
  }

  // The download is for spreadsheets: a cell that a spreadsheet would run
  // as a formula gets a leading "'", and the file a UTF-8 byte-order mark,
  // without which Excel on a Chinese Windows reads it as GBK.
  function csvForSpreadsheets(rows) {
    const cell = (field) => {
      const safe = /^[=+\-@\t\r]/.test(field) ? "'" + field : field;
      return /[,"\r\n]/.test(safe) ? '"' + safe.replace(/"/g, '""') + '"' : safe;
    };
    return '\ufeff' + rows.map((r) => r.map(cell).join(',') + '\r\n').join('');
  }

  function row(fields) {
    const tr = document.createElement('tr');
    FIELDS.forEach((field, i) => {
      const cell = document.createElement(field === 'input' ? 'th' : 'td');
      if (field === 'input') cell.scope = 'row';
      const value = fields[i] || '';
      if (field === 'status') {
        cell.textContent = STATUS_NAMES[value] || value;
        cell.title = value;
      } else {
        cell.textContent = value;
      }
      tr.appendChild(cell);
    });
    return tr;
  }

  // One run at a time: the button waits for the answer.
  $('list').addEventListener('submit', async (event) => {
    event.preventDefault();
    const button = $('list-query');
    if (button.disabled) return;
    button.disabled = true;
    const body = table.tBodies[0];
    const status = $('list-status');
    showError('list-error', '');
    status.textContent = '查询中…';
    try {
      // One request: the table and the download are the same records.
      const rows = parseCsv(await (await post('text/csv')).text());
      const records = rows.slice(1);
      body.replaceChildren(...records.slice(0, MAX_ROWS).map(row));
      table.hidden = records.length === 0;
      if (downloadUrl) URL.revokeObjectURL(downloadUrl);
      downloadUrl = URL.createObjectURL(new Blob([csvForSpreadsheets(rows)],
        { type: 'text/csv;charset=utf-8' }));
      download.href = downloadUrl;
      download.hidden = false;
      $('download-help').hidden = false;
      status.textContent = records.length > MAX_ROWS
        ? `共 ${records.length} 条，表中显示前 ${MAX_ROWS} 条；CSV 中是全部记录`
        : `共 ${records.length} 条`;
    } catch (error) {
      status.textContent = '';
      showError('list-error', '批量查询失败：' + failure(error));
    } finally {
      button.disabled = false;
    }
  });
})();
