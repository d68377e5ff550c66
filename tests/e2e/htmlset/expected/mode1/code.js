// This script controls the expanding
// and collapsing of lists in MSIE 4.0.
var msie4 = 0;
var ver = parseInt(navigator.appVersion);
if (navigator.userAgent.indexOf("MSIE") > -1 && ver >= 4){
  msie4 = 1;
  document.write('<STYLE TYPE="text/css"> UL DL { display:none; cursor: hand; list-style-type: none; margin-left: 10pt}  <\/STYLE>');
  document.onclick = outline;
  document.onmouseover = doAction;
  document.onmouseout = undoAction;
  var display_mode = "none"
  var openImage = "";
  var closeImage = "";
  var image1 = new Image ();
  image1.src = openImage;
  var image2 = new Image ();
  image2.src = closeImage;
 
  function changeFolder(actionTag, tagPos){
    var pos = tagPos;
    while (actionTag.contains(document.all[pos])){
      var tag = document.all[pos];
      if (tag.tagName == "DL" || tag.tagName == "UL") return;
      if (tag.tagName == "IMG"){
        if (tag.src.indexOf(closeImage) > -1){ tag.src = openImage; return; }
        if (tag.src.indexOf(openImage) > -1){ tag.src = closeImage; return; }
      }
      if (pos >= document.all.length-1) return;
      pos++;
    }
  }
 
  function checkParent(src){
    while (src != null){
      if (src.tagName == "LI" || src.tagName == "DT") return src;
      src = src.parentElement;
    }
    return null;
  }
 
  function outline(){
    var clickedElement = checkParent(event.srcElement);
    if (clickedElement == null) return;
    var pos = clickedElement.sourceIndex+1;
    if (closeImage != '' && openImage != '') changeFolder(clickedElement, pos);
    while (clickedElement.contains(document.all[pos])){
      var tag = document.all[pos];
      if (tag.tagName == "DL" || tag.tagName == "UL"){
        toggleView(pos);
        break;
      }
      if (pos >= document.all.length-1) return;
      pos++;
    }
    event.cancelBubble = true;
  }
 
  function toggleView(pos){
    var list = document.all[pos];
    if (list.style.display == "" || list.style.display == "none"){
      list.style.display = "block";
    } else {
      list.style.display = "none";
    }
  }
 
  function doAction(){
    var src = event.srcElement;
    if (src.tagName == "SPAN") src.className = "action";
  }
 
  function undoAction(){
    var src = event.srcElement;
    if (src.tagName == "SPAN") src.className = "";
  }
 
  function expandAll(level){
    if (display_mode == 'none'){ display_mode = 'block'; } else { display_mode = 'none'; }
    setDisplay('DL', level);
    setDisplay('UL', level);
  }
 
  function setDisplay(list_type, level){
    if (level == null || level < 0) level = document.all.length;
    var lists = document.all.tags(list_type);
    for (var i = 0; i < lists.length; i++){
      var list = lists[i];
      var count = 0;
      for (var node = list; node != null && node.tagName != "BODY"; node = node.parentElement){
        if ((node.tagName == "DL" || node.tagName == "UL") &&
            node.parentElement.tagName != "BODY"){
          count++;
          if (count > level) break;
        }
      }
      if (count > level || count <= 1) continue;
      list.style.display = display_mode;
      if (count == level || closeImage == '' || openImage == '') continue;
      for (var p = list.sourceIndex+1; p < document.all.length; p++){
        var tag = document.all[p];
        if (tag.tagName == "UL" || tag.tagName == "DL") break;
        if (tag.tagName != "IMG") continue;
        if (tag.src.indexOf(closeImage) > -1 || tag.src.indexOf(openImage) > -1)
          tag.src = (display_mode == '' || display_mode == 'none') ? closeImage : openImage;
        break;
      }
    }
  }
}
