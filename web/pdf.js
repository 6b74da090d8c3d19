// All straightened pages as one PDF, in their order, with pdf-lib: each page
// an image filling a page sized at 300 dpi (the command line's size when the
// resolution is not known). The pixels are deflated by the browser
// (stavefixDeflate) and go into the file as they are (FlateDecode), grey or RGB.
'use strict';

async function stavefixPdf(images) {
  const { PDFDocument, pushGraphicsState, popGraphicsState, concatTransformationMatrix, drawObject } = PDFLib;
  const doc = await PDFDocument.create();
  doc.setProducer('stavefix');
  doc.setCreator('stavefix in the browser');
  for (const im of images) {
    const w = (im.width * 72) / 300, h = (im.height * 72) / 300;
    const page = doc.addPage([w, h]);
    const stream = doc.context.stream(await stavefixDeflate(im.pixels), {
      Type: 'XObject',
      Subtype: 'Image',
      Width: im.width,
      Height: im.height,
      ColorSpace: im.channels === 3 ? 'DeviceRGB' : 'DeviceGray',
      BitsPerComponent: 8,
      Filter: 'FlateDecode',
    });
    const name = page.node.newXObject('Page', doc.context.register(stream));
    page.pushOperators(pushGraphicsState(), concatTransformationMatrix(w, 0, 0, h, 0, 0), drawObject(name),
      popGraphicsState());
  }
  return doc.save();
}
